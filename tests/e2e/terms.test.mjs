// The terms gate in the real program: at a first start it covers the page, and
// "Refuser et quitter" ends the program with status 0 and records nothing, so the next
// start on the same storage shows the gate again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { removeFolder, until } from './support/program.mjs';
import { startAttachedSession } from './support/webdriver.mjs';

const gateShown = (session) => session.executeAsync(`
  const done = arguments[arguments.length - 1];
  const step = () => {
    const gate = document.getElementById('eulaGate');
    if (document.readyState === 'loading' || !gate) return setTimeout(step, 50);
    const box = document.getElementById('eulaChk');
    if (getComputedStyle(gate).display !== 'none' && box.disabled) return setTimeout(step, 50);
    done(getComputedStyle(gate).display !== 'none');
  };
  step();`);

test('declining quits with status 0 and writes nothing: the gate is back at the next start', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
  try {
    const first = await startAttachedSession({ home, terms: false });
    try {
      assert.equal(await gateShown(first), true, 'a first start shows the gate');
      await first.execute("document.getElementById('eulaChk').click(); document.getElementById('eulaDeclineBtn').click();");
      const ended = await Promise.race([first.exited, new Promise((resolve) => setTimeout(resolve, 15000, null))]);
      assert.deepEqual(ended, { code: 0, signal: null }, first.log());
    } finally {
      await first.close();
    }
    const second = await startAttachedSession({ home, terms: false });
    try {
      assert.equal(await gateShown(second), true, 'nothing was recorded');
      await until(async () => (await second.execute("return document.getElementById('eulaDoc').querySelectorAll('h3').length")) > 5,
        'the agreement shown in the gate');
    } finally {
      await second.close();
    }
  } finally {
    removeFolder(home);
  }
});
