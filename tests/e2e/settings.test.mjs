// The settings dialog in the real program: what is saved lives in the web view's own
// storage and comes back when the program starts again on the same home. A stored key
// makes the dialog ask the timing API for its events: the program reaches the API's
// stand-in, which knows the test's key.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { installRecorder, takeRecord, waitForPaint } from './support/page.mjs';
import { removeFolder } from './support/program.mjs';
import { startSession } from './support/webdriver.mjs';
import { startTimingServer } from '../support/timing_server.mjs';

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
after(() => removeFolder(home));

const KEY = 'e2e-key-4c19b7d2';

let timing;
let env;
before(async () => {
  timing = await startTimingServer({ key: KEY });
  env = { QV_TEST_PROXY: timing.proxy, QV_TEST_CERTIFICATE: timing.certificate.certFile, QV_TEST_CERTIFICATE_HOST: timing.host };
});
after(() => timing?.close());

// Opens the dialog, waits for its event list to have loaded (or failed), reads the form
// and closes the dialog.
const readForm = `
  const done = arguments[arguments.length - 1];
  document.querySelector('.wel-station[data-act="openSettings"]').click();
  const loading = () => /^Chargement/.test(document.getElementById('apiStatus').textContent);
  const read = () => {
    if (loading()) return setTimeout(read, 50);
    const value = (id) => document.getElementById(id).value;
    const form = {
      open: document.getElementById('settingsModal').classList.contains('open'),
      key: value('settingsApiKey'), collab: document.getElementById('settingsCollab').checked,
      source: value('settingsSource'), otherBlock: !document.getElementById('fsbkSourceBlock').hidden,
      fuel: value('settingsFuel'), tank: value('settingsTank'), status: document.getElementById('apiStatus').textContent,
      version: document.getElementById('settingsVersion').textContent, fuelTarget: value('fuelTarget'),
    };
    document.querySelector('[data-act="closeSettings"]').click();
    done(form);
  };
  read();`;

test('the settings saved in the dialog survive a restart of the program', async () => {
  let session = await startSession({ home, env });
  try {
    await installRecorder(session);
    await waitForPaint(session);
    const fresh = await session.executeAsync(readForm);
    assert.deepEqual(fresh, {
      open: true, key: '', collab: false, source: 'ewc', otherBlock: false, fuel: '28', tank: '24',
      status: 'Aucune clé API enregistrée.', version: 'Qiro Vantor v4.1.0', fuelTarget: '28',
    });
    await session.execute(`
      const [key] = arguments;
      document.querySelector('.wel-station[data-act="openSettings"]').click();
      const set = (id, value) => {
        const field = document.getElementById(id);
        field.value = value;
        field.dispatchEvent(new Event('input', { bubbles: true }));
        field.dispatchEvent(new Event('change', { bubbles: true }));
      };
      set('settingsApiKey', key);
      document.getElementById('settingsCollab').click();
      set('settingsSource', 'promosport');
      set('settingsFuel', '33');
      set('settingsTank', '26.5');
      document.getElementById('settingsSaveBtn').click();`, [KEY]);
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
  } finally {
    await session.close();
  }

  session = await startSession({ home, env });
  try {
    await installRecorder(session);
    await waitForPaint(session);
    assert.deepEqual(await session.executeAsync(readForm), {
      open: true, key: '', collab: true, source: 'promosport', otherBlock: true, fuel: '33', tank: '26.5',
      status: 'Clé API enregistrée. Laisse le champ vide pour la garder.', version: 'Qiro Vantor v4.1.0', fuelTarget: '33',
    });
    assert.equal(await session.execute('return localStorage.getItem("qv.apiKey")'), JSON.stringify(KEY));
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
  } finally {
    await session.close();
  }
});
