// The settings dialog in the real program: what is saved lives in the web view's own
// storage and comes back when the program starts again on the same home.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { installRecorder, takeRecord, waitForPaint } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
after(() => fs.rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }));

const KEY = 'e2e-key-4c19b7d2';

const readForm = `
  document.querySelector('.wel-station[data-act="openSettings"]').click();
  const value = (id) => document.getElementById(id).value;
  const form = {
    open: document.getElementById('settingsModal').classList.contains('open'),
    key: value('settingsApiKey'), collab: document.getElementById('settingsCollab').checked,
    source: value('settingsSource'), otherBlock: !document.getElementById('fsbkSourceBlock').hidden,
    fuel: value('settingsFuel'), tank: value('settingsTank'), status: document.getElementById('apiStatus').textContent,
    version: document.getElementById('settingsVersion').textContent, fuelTarget: value('fuelTarget'),
  };
  document.querySelector('[data-act="closeSettings"]').click();
  return form;`;

test('the settings saved in the dialog survive a restart of the program', async () => {
  let session = await startSession({ home });
  try {
    await installRecorder(session);
    await waitForPaint(session);
    const fresh = await session.execute(readForm);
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

  session = await startSession({ home });
  try {
    await installRecorder(session);
    await waitForPaint(session);
    assert.deepEqual(await session.execute(readForm), {
      open: true, key: '', collab: true, source: 'promosport', otherBlock: true, fuel: '33', tank: '26.5',
      status: 'Clé API enregistrée. Laisse le champ vide pour la garder.', version: 'Qiro Vantor v4.1.0', fuelTarget: '33',
    });
    assert.equal(await session.execute('return localStorage.getItem("qv.apiKey")'), JSON.stringify(KEY));
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
  } finally {
    await session.close();
  }
});
