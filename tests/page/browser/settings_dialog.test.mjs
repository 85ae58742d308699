// The settings dialog on the application page: defaults, saving and restoring, Cancel,
// the number fields, the live source, the team logo, export and import, Reset UI above
// the dialog, and a Save while the timing API is down.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const ANSWERS = {
  app_version: { value: '4.1.0' },
  startup_warnings: { value: [] },
  save_json_file: { value: true },
};
const KEY = 'ewc-key-7f3a9c2e-secret';

const suite = useDashboard();

// A page on empty storage (the tests of this file share one browser profile).
const freshPage = () => openPage(suite.browser, suite.site.url, { answers: ANSWERS, freshStorage: true });

// From the welcome screen's "Configurer", or the top bar's ⚙ once a session is loaded.
async function openSettings(page) {
  const home = await page.evaluate(() => document.body.classList.contains('wel-home'));
  await page.click(home ? '.wel-station[data-act="openSettings"]' : '#settingsBtn');
  await page.waitForSelector('#settingsModal.open');
}

const stored = (page) => page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)])));

// What the dialog shows, field by field.
function readForm(page) {
  return page.evaluate(() => {
    const value = (id) => document.getElementById(id).value;
    const shown = (id) => !document.getElementById(id).hidden && document.getElementById(id).offsetParent !== null;
    return {
      key: value('settingsApiKey'),
      collab: document.getElementById('settingsCollab').checked,
      source: value('settingsSource'),
      ewcBlock: shown('ewcSourceBlock'),
      otherBlock: shown('fsbkSourceBlock'),
      event: value('settingsEvent'),
      session: value('settingsSession'),
      status: document.getElementById('apiStatus').textContent,
      fuel: value('settingsFuel'),
      tank: value('settingsTank'),
      logo: document.getElementById('settingsLogoPreview').classList.contains('show'),
      saveHot: document.getElementById('settingsSaveBtn').classList.contains('save-hot'),
    };
  });
}

function toasts(page) {
  return page.evaluate(() => [...document.querySelectorAll('#toastStack .toast')].map((toast) => toast.querySelector('.toast-title').textContent));
}

// A PNG of the given size drawn in the page, as a file for a file field.
async function pngFile(page, width, height) {
  const base64 = await page.evaluate(async ([w, h]) => {
    const canvas = Object.assign(document.createElement('canvas'), { width: w, height: h });
    const context = canvas.getContext('2d');
    context.fillStyle = '#d22';
    context.fillRect(0, 0, w, h / 2);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  }, [width, height]);
  return { name: 'logo.png', mimeType: 'image/png', buffer: Buffer.from(base64, 'base64') };
}

test('a fresh installation opens on every default', async () => {
  const opened = await freshPage();
  const { page } = opened;
  await openSettings(page);
  assert.deepEqual(await readForm(page), {
    key: '', collab: false, source: 'ewc', ewcBlock: true, otherBlock: false, event: '', session: '',
    status: 'Aucune clé API enregistrée.', fuel: '28', tank: '24', logo: false, saveHot: false,
  });
  const page_ = await page.evaluate(() => ({
    light: document.documentElement.classList.contains('light'),
    lang: document.documentElement.lang,
    fuelTarget: document.getElementById('fuelTarget').value,
    version: document.getElementById('settingsVersion').textContent,
    eventPlaceholder: document.getElementById('settingsEvent').options[0].textContent,
    teamLogo: document.getElementById('teamLogoDisplay').hidden,
    settings: [__fixture.setting('theme'), __fixture.setting('lang')],
    on: [...document.querySelectorAll('#settingsModal .mbtn.on')].map((button) => button.id),
  }));
  assert.deepEqual(page_, {
    light: false, lang: 'fr', fuelTarget: '28', version: 'Qiro Vantor v4.1.0',
    eventPlaceholder: '— entrer une clé API puis rouvrir —', teamLogo: true, settings: ['qiro', 'fr'],
    on: ['themeDarkBtn', 'langFrBtn'],
  });
  await opened.screenshot('settings-dialog-defaults');
  // Opening and closing wrote nothing but the storage's schema version.
  await page.keyboard.press('Escape');
  assert.deepEqual(Object.keys(await stored(page)), ['qv.schema']);
  assert.deepEqual(await opened.finish(), []);
});

test('every setting changed and saved is there again after a reload; Cancel and Escape keep the stored values', async () => {
  const opened = await freshPage();
  const { page } = opened;
  await openSettings(page);
  await page.fill('#settingsApiKey', `  ${KEY}  `);
  await page.click('[data-act="saveSettings"]');
  // With a key stored, the lists fill when the dialog opens.
  await openSettings(page);
  await page.waitForSelector('#settingsEvent option[value="e2"]', { state: 'attached' });
  await page.selectOption('#settingsEvent', 'e2');
  await page.waitForSelector('#settingsSession option[value="s21"]', { state: 'attached' });
  assert.equal((await readForm(page)).saveHot, false);
  await page.selectOption('#settingsSession', 's21');
  assert.equal((await readForm(page)).saveHot, true, 'choosing a session lights the save button');
  await page.check('#settingsCollab');
  await page.fill('#settingsFuel', '35');
  await page.fill('#settingsTank', '27.5');
  await page.setInputFiles('#settingsLogoFile', await pngFile(page, 2400, 600));
  await page.waitForSelector('#settingsLogoPreview.show');
  await page.selectOption('#settingsSource', 'fsbk');
  await opened.screenshot('settings-dialog-changed');
  await page.click('[data-act="saveSettings"]');
  assert.equal(await page.evaluate(() => document.getElementById('settingsModal').classList.contains('open')), false);

  await page.reload();
  await openSettings(page);
  await page.waitForFunction(() => document.getElementById('settingsSession').value === 's21');
  const form = await readForm(page);
  assert.deepEqual(form, {
    key: '', collab: true, source: 'fsbk', ewcBlock: false, otherBlock: true, event: 'e2', session: 's21',
    status: 'Clé API enregistrée. Laisse le champ vide pour la garder.', fuel: '35', tank: '27.5', logo: true, saveHot: true,
  });
  const applied = await page.evaluate(() => {
    const logo = document.getElementById('teamLogoDisplay');
    return { fuelTarget: document.getElementById('fuelTarget').value, logoShown: !logo.hidden, logoWidth: logo.naturalWidth };
  });
  assert.deepEqual(applied, { fuelTarget: '35', logoShown: true, logoWidth: 480 });
  const storage = await stored(page);
  assert.equal(storage['qv.apiKey'], JSON.stringify(KEY), 'the key is stored trimmed, under its one key');
  assert.equal(Object.entries(storage).filter(([, value]) => value.includes(KEY)).length, 1);
  assert.ok(storage['qv.teamLogo'].length < 100000, `logo of ${storage['qv.teamLogo'].length} characters`);

  // Changes left by Cancel, then by Escape, are forgotten.
  for (const leave of [() => page.click('[data-act="closeSettings"]'), () => page.keyboard.press('Escape')]) {
    await page.fill('#settingsApiKey', 'another-key');
    await page.uncheck('#settingsCollab');
    await page.fill('#settingsFuel', '12');
    await page.selectOption('#settingsSource', 'promosport');
    await leave();
    await openSettings(page);
    await page.waitForFunction(() => document.getElementById('settingsSession').value === 's21');
    assert.deepEqual(await readForm(page), form);
  }
  assert.equal((await stored(page))['qv.apiKey'], JSON.stringify(KEY));

  // Theme and language store at once, Cancel or not, and come back after a reload too.
  await page.click('#themeLightBtn');
  await page.click('#langEnBtn');
  await page.click('[data-act="closeSettings"]');
  await page.reload();
  await openSettings(page);
  await page.waitForFunction(() => document.getElementById('settingsSession').value === 's21');
  const english = await page.evaluate(() => ({
    light: document.documentElement.classList.contains('light'),
    lang: document.documentElement.lang,
    on: [...document.querySelectorAll('#settingsModal .mbtn.on')].map((button) => button.id),
    status: document.getElementById('apiStatus').textContent,
    hint: document.getElementById('settingsCollabHint').textContent,
  }));
  assert.deepEqual(english, {
    light: true, lang: 'en', on: ['themeLightBtn', 'langEnBtn'], status: 'API key saved. Leave the field empty to keep it.',
    hint: "Shares the workstation name, presence and stock movements between the team's workstations (Marlune server, data kept 7 rolling days).",
  });
  await opened.screenshot('settings-dialog-light-english');
  assert.deepEqual(await opened.finish(), []);
});

test('the number fields stop at their limits, and an entry out of range or unreadable never stores NaN', async () => {
  const opened = await freshPage();
  const { page } = opened;
  await openSettings(page);
  // [field, start, key, presses, value shown]
  const STEPS = [
    ['#settingsFuel', '59', 'ArrowUp', 3, '60'],
    ['#settingsFuel', '2', 'ArrowDown', 3, '1'],
    ['#settingsTank', '24', 'ArrowUp', 1, '24.5'],
    ['#settingsTank', '29', 'ArrowUp', 4, '30'],
    ['#settingsTank', '6', 'ArrowDown', 4, '5'],
  ];
  for (const [field, start, key, presses, shown] of STEPS) {
    await page.fill(field, start);
    for (let i = 0; i < presses; i += 1) await page.press(field, key);
    assert.equal(await page.inputValue(field), shown, `${field} from ${start}`);
  }
  // [fuel typed, tank typed, fuel kept, tank kept]
  const ENTRIES = [['99', '0', 60, 5], ['', '', 60, 5], ['0', '99', 1, 30], ['17.6', '24.3', 18, 24.5]];
  for (const [fuel, tank, fuelKept, tankKept] of ENTRIES) {
    await page.fill('#settingsFuel', fuel);
    await page.fill('#settingsTank', tank);
    await page.click('[data-act="saveSettings"]');
    assert.deepEqual(await page.evaluate(() => [__fixture.setting('fuelTarget'), __fixture.setting('tankCapacity')]), [fuelKept, tankKept], `${fuel} / ${tank}`);
    await openSettings(page);
  }
  assert.deepEqual(await opened.finish(), []);
});

test('the source switches the event block, and a logo that is not PNG or JPEG is refused', async () => {
  const opened = await freshPage();
  const { page } = opened;
  await openSettings(page);
  for (const [source, ewcBlock, site] of [['fsbk', false, /site FSBK/], ['promosport', false, /site Promosport/], ['ewc', true, null]]) {
    await page.selectOption('#settingsSource', source);
    const form = await readForm(page);
    assert.deepEqual([form.ewcBlock, form.otherBlock], [ewcBlock, !ewcBlock], source);
    // Each series' note names its own site.
    if (site) assert.match(await page.locator('#fsbkSourceBlock .set-note').textContent(), site, source);
  }
  const svg = Buffer.from('<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"><rect width="9" height="9"/></svg>');
  for (const file of [{ name: 'logo.svg', mimeType: 'image/svg+xml', buffer: svg }, { name: 'logo.png', mimeType: 'image/png', buffer: svg }]) {
    await page.setInputFiles('#settingsLogoFile', file);
    await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length > 0);
    assert.deepEqual(await toasts(page), ['Logo refusé'], file.name);
    assert.equal(await page.inputValue('#settingsLogoFile'), '');
    assert.equal((await readForm(page)).logo, false);
    await page.evaluate(() => document.getElementById('toastStack').replaceChildren());
  }
  await page.click('[data-act="saveSettings"]');
  assert.equal((await stored(page))['qv.teamLogo'], undefined);
  assert.deepEqual(await opened.finish(), []);
});

// The content sent to save_json_file by the last export.
async function exportedText(page) {
  await page.click('[data-act="exportConfig"]');
  await page.waitForFunction(() => [...document.querySelectorAll('#toastStack .toast-title')].some((title) => title.textContent === 'Configuration exportée'));
  await page.evaluate(() => document.getElementById('toastStack').replaceChildren());
  const calls = await page.evaluate(() => window.__qvFake.calls.filter((call) => call.name === 'save_json_file'));
  const { args } = calls.at(-1);
  assert.match(args.defaultName, /^qiro-vantor-configuration-\d{4}-\d\d-\d\d\.json$/);
  return args.content;
}

async function importText(page, content) {
  await page.setInputFiles('#configImportFile', { name: 'config.json', mimeType: 'application/json', buffer: Buffer.from(content) });
  await page.waitForFunction(() => document.querySelectorAll('#toastStack .toast').length > 0);
  const shown = await toasts(page);
  await page.evaluate(() => document.getElementById('toastStack').replaceChildren());
  assert.equal(await page.inputValue('#configImportFile'), '', 'the field is emptied after each import');
  return shown;
}

test('an export with a key set holds no trace of it, and imports into fresh storage to the same document', async () => {
  const opened = await freshPage();
  const { page } = opened;
  await openSettings(page);
  await page.fill('#settingsApiKey', KEY);
  await page.fill('#settingsTank', '22.5');
  await page.selectOption('#settingsSource', 'promosport');
  await page.setInputFiles('#settingsLogoFile', await pngFile(page, 64, 32));
  await page.waitForSelector('#settingsLogoPreview.show');
  await page.click('[data-act="saveSettings"]');
  await openSettings(page);
  const first = await exportedText(page);
  for (const trace of [KEY, KEY.slice(4, 16), encodeURIComponent(KEY), 'apiKey']) assert.ok(!first.includes(trace), trace);
  assert.equal(JSON.parse(first).settings.tankCapacity, 22.5);

  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await openSettings(page);
  assert.deepEqual(await importText(page, first), ['Configuration importée']);
  assert.equal(await page.inputValue('#settingsTank'), '22.5', 'the open dialog shows what was imported');
  assert.equal(await exportedText(page), first);
  // The same file chosen twice is imported twice.
  assert.deepEqual(await importText(page, first), ['Configuration importée']);
  assert.equal((await stored(page))['qv.apiKey'], undefined);
  assert.deepEqual(await opened.finish(), []);
});

test('a hostile import changes only known settings, within their limits; a foreign file changes nothing', async () => {
  const opened = await freshPage();
  const { page } = opened;
  await openSettings(page);
  await page.fill('#settingsApiKey', KEY);
  await page.click('[data-act="saveSettings"]');
  await openSettings(page);
  const before = await stored(page);
  const hostile = `{"format":"qiro-vantor-settings","version":1,"settings":{"tankCapacity":99,"fuelTarget":"NaN",
    "apiKey":"stolen","liveEvent":"e9","teamLogo":"data:image/svg+xml;base64,PHN2Zz4=","liveSource":"http://evil",
    "myTeam":["7","<img src=x onerror=alert(1)>"],"__proto__":{"polluted":true},"constructor":{"prototype":{"x":1}},
    "schema":99,"unknownKey":1,"teamMode":true}}`;
  assert.deepEqual(await importText(page, hostile), ['Configuration importée']);
  const after = await stored(page);
  assert.deepEqual(
    Object.fromEntries(Object.entries(after).filter(([key, value]) => before[key] !== value)),
    { 'qv.tankCapacity': '30', 'qv.teamMode': 'true' },
  );
  assert.equal(await page.evaluate(() => ({}).polluted ?? Object.prototype.x ?? null), null);

  for (const foreign of ['{"race":{"name":"Suzuka"},"bikes":[]}', 'pas du JSON', '[1,2]', '{"format":"qiro-vantor-settings","version":2,"settings":{}}']) {
    assert.deepEqual(await importText(page, foreign), ['Import de la configuration impossible'], foreign);
    assert.deepEqual(await stored(page), after, foreign);
  }
  assert.deepEqual(await opened.finish(), []);
});

test('Reset UI asks first, above the dialog; Escape closes only the question; the reset keeps everything but the layout', async () => {
  const opened = await freshPage();
  const { page } = opened;
  // What a user has kept: profiles, the terms record, the tutorial flag.
  await page.evaluate(() => {
    localStorage.setItem('qv.profiles', JSON.stringify({ custom: [{ name: 'Nuit' }], presets: { manager: { changed: true } } }));
    localStorage.setItem('qv.eula', JSON.stringify({ version: '2026-01', acceptedAt: '2026-12-01' }));
    localStorage.setItem('qv.tutorialDone', 'true');
  });
  await page.reload();
  await openSettings(page);
  await page.fill('#settingsApiKey', KEY);
  await page.click('[data-act="saveSettings"]');
  await openSettings(page);
  await page.waitForSelector('#settingsEvent option[value="e1"]', { state: 'attached' });
  await page.selectOption('#settingsEvent', 'e1');
  await page.waitForSelector('#settingsSession option[value="s12"]', { state: 'attached' });
  await page.selectOption('#settingsSession', 's12');
  await page.click('[data-act="saveSettings"]');
  await page.evaluate(() => {
    __fixture.loadSession({ race: { name: 'Le Mans' }, bikes: [{ number: 7, team: 'Alpha' }] });
    document.getElementById('myTeamBtn').click();
  });
  await page.check('#mtList input[data-bike="7"]');
  await page.click('[data-act="applyMyTeam"]');
  await page.evaluate(() => __fixture.columns.set(['pos', 'gap', 'best']));
  const keep = await stored(page);

  await openSettings(page);
  await page.click('[data-act="resetUI"]');
  await page.waitForSelector('.confirm-box.open');
  const stacking = await page.evaluate(() => {
    const box = document.querySelector('.confirm-box');
    const settings = document.getElementById('settingsModal');
    const top = document.elementFromPoint(innerWidth / 2, 20);
    return { above: Number(getComputedStyle(box).zIndex) > Number(getComputedStyle(settings).zIndex), topIsBox: box.contains(top), focus: document.activeElement.textContent };
  });
  assert.deepEqual(stacking, { above: true, topIsBox: true, focus: 'Annuler' });
  await opened.screenshot('settings-reset-confirmation');
  await page.keyboard.press('Escape');
  const afterEscape = await page.evaluate(() => ({
    confirm: document.querySelectorAll('.confirm-box').length,
    settings: document.getElementById('settingsModal').classList.contains('open'),
    focus: document.activeElement.dataset.act ?? null,
  }));
  assert.deepEqual(afterEscape, { confirm: 0, settings: true, focus: 'resetUI' });
  assert.deepEqual(await stored(page), keep, 'nothing was reset without a yes');

  // A layout save still pending when the reset comes must not bring the old layout back.
  await page.evaluate(() => __fixture.columns.saveLater(['pos', 'gap', 'best', 'last']));
  await page.click('[data-act="resetUI"]');
  await page.click('.confirm-box.open .mbtn.primary');
  // The delayed save comes due now: cancelled by the reset, it writes nothing.
  await page.evaluate(() => __fixture.columns.saveDue());
  const afterReset = await stored(page);
  assert.equal(afterReset['qv.fixtureColumns'], undefined);
  assert.deepEqual(await page.evaluate(() => __fixture.setting('fixtureColumns')), ['pos', 'num']);
  const { 'qv.fixtureColumns': dropped, ...rest } = keep;
  assert.ok(dropped);
  assert.deepEqual(afterReset, rest);
  for (const key of ['qv.profiles', 'qv.eula', 'qv.tutorialDone', 'qv.apiKey', 'qv.liveEvent', 'qv.liveSession', 'qv.myTeam']) {
    assert.ok(key in afterReset, key);
  }
  assert.deepEqual(await toasts(page), ['Interface réinitialisée']);
  assert.deepEqual(await opened.finish(), []);
});

test('Save with the timing API down keeps the key, the event and the session', async () => {
  const opened = await freshPage();
  const { page } = opened;
  await page.evaluate((key) => {
    localStorage.setItem('qv.apiKey', JSON.stringify(key));
    localStorage.setItem('qv.liveEvent', '"e2"');
    localStorage.setItem('qv.liveSession', '"s22"');
  }, KEY);
  await page.reload();
  await page.evaluate(() => { __fixture.catalogue.down = true; });
  await openSettings(page);
  await page.waitForFunction(() => document.getElementById('apiStatus').textContent.startsWith('Évènements indisponibles'));
  assert.equal(await page.textContent('#apiStatus'), 'Évènements indisponibles : API de chronométrage injoignable');
  await page.fill('#settingsTank', '25');
  await page.click('[data-act="saveSettings"]');
  const storage = await stored(page);
  assert.deepEqual([storage['qv.apiKey'], storage['qv.liveEvent'], storage['qv.liveSession'], storage['qv.tankCapacity']],
    [JSON.stringify(KEY), '"e2"', '"s22"', '25']);
  assert.deepEqual(await opened.finish(), []);
});
