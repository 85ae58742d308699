// The terms gate as a user meets it: shown at a first start, after a new version, and
// whenever the record cannot be read; the page under it inert (no click, no key, no
// focus); accept records the version and the date; decline quits and writes nothing.
// Also the About box's legal documents and the help's window, both opened beside the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const WINDOWS = {
  'plugin:window|get_all_windows': { value: ['main'] },
  'plugin:webview|create_webview_window': { value: { label: 'w_doc' } },
  'plugin:window|destroy': { value: null },
  'plugin:process|exit': { value: null },
  app_version: { value: '4.1.0' },
};
const ACCEPTED = JSON.stringify({ version: '1.0', date: '2026-10-21T08:00:00.000Z' });

// Opens the page on a storage holding `record` (a stored text, or null for none) and the
// further entries of `also`, written once before the page's first script.
async function openWith(record, { also = {} } = {}) {
  const seed = [([stored, extra]) => {
    if (sessionStorage.getItem('qv-seeded')) return;
    sessionStorage.setItem('qv-seeded', '1');
    localStorage.clear();
    if (stored !== null) localStorage.setItem('qv.termsAccepted', stored);
    for (const [key, value] of Object.entries(extra)) localStorage.setItem(key, value);
  }, [record, also]];
  const opened = await openPage(suite.browser, `${suite.site.url}?terms`, { answers: WINDOWS, script: seed });
  await opened.page.waitForFunction(() => document.readyState === 'complete');
  return opened;
}

const gateState = (page) => page.evaluate(() => {
  const gate = document.getElementById('eulaGate');
  const others = [...document.body.children].filter((node) => node !== gate && node.localName !== 'script');
  return {
    shown: getComputedStyle(gate).display !== 'none',
    inert: others.length > 0 && others.every((node) => node.inert),
    acceptDisabled: document.getElementById('eulaAcceptBtn').disabled,
    checked: document.getElementById('eulaChk').checked,
  };
});

test('at a first start the gate shows over an inert page, with the agreement\'s own text and none of its style', async () => {
  const opened = await openWith(null);
  const { page } = opened;
  assert.deepEqual(await gateState(page), { shown: true, inert: true, acceptDisabled: true, checked: false });
  await page.waitForFunction(() => document.querySelector('#eulaDoc h3'));
  const doc = await page.evaluate(() => ({
    first: document.querySelector('#eulaDoc h3').textContent,
    foreign: document.querySelectorAll('#eulaDoc style, #eulaDoc script, #eulaDoc link, #eulaDoc meta, #eulaDoc title').length,
    bodyFont: getComputedStyle(document.body).fontFamily,
    bodyColour: getComputedStyle(document.body).backgroundColor,
    styles: document.querySelectorAll('style').length,
  }));
  assert.equal(doc.first, '1. Objet');
  assert.equal(doc.foreign, 0);
  assert.equal(doc.styles, 1, 'only the application\'s own style element');
  assert.doesNotMatch(doc.bodyFont, /^system-ui/);
  await opened.screenshot('terms-gate-first-start');

  // The box drives the button both ways.
  await page.click('#eulaChk');
  assert.equal((await gateState(page)).acceptDisabled, false);
  await page.click('#eulaChk');
  assert.equal((await gateState(page)).acceptDisabled, true);
  assert.deepEqual(await opened.finish(), []);
});

test('no key reaches the page while the gate shows, Escape does nothing, and focus stays inside it', async () => {
  const opened = await openWith(null);
  const { page } = opened;
  await page.waitForFunction(() => !document.getElementById('eulaChk').disabled);
  await page.evaluate(() => {
    window.__keysSeen = 0;
    document.addEventListener('keydown', () => { window.__keysSeen += 1; });
  });
  for (const key of ['g', 'h', 'l', 'f', '/', 'Control+k', 'Escape', 'Enter']) await page.keyboard.press(key);
  const focus = [];
  for (let i = 0; i < 8; i += 1) {
    await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
    focus.push(await page.evaluate(() => document.getElementById('eulaGate').contains(document.activeElement)));
  }
  const after = await page.evaluate(() => ({
    seen: window.__keysSeen,
    glance: document.getElementById('glanceOverlay').classList.contains('open'),
    palette: document.getElementById('cmdPalette').classList.contains('open'),
    shown: getComputedStyle(document.getElementById('eulaGate')).display !== 'none',
  }));
  assert.deepEqual(after, { seen: 0, glance: false, palette: false, shown: true });
  assert.deepEqual(focus, Array(8).fill(true));
  // A click on the page under the gate reaches nothing.
  await page.evaluate(() => document.getElementById('moreBtn').focus());
  assert.equal(await page.evaluate(() => document.getElementById('eulaGate').contains(document.activeElement)), true);
  // Space on the focused box ticks it; the keyboard alone can accept.
  await page.focus('#eulaChk');
  await page.keyboard.press('Space');
  assert.equal((await gateState(page)).acceptDisabled, false);
  assert.deepEqual(await opened.finish(), []);
});

test('accept records "1.0" and the date, lifts the gate and frees the page; the next start shows nothing', async () => {
  const opened = await openWith(null);
  const { page } = opened;
  await page.waitForFunction(() => !document.getElementById('eulaChk').disabled);
  const before = Date.now();
  await page.click('#eulaChk');
  await page.click('#eulaAcceptBtn');
  const record = JSON.parse(await page.evaluate(() => localStorage.getItem('qv.termsAccepted')));
  assert.equal(record.version, '1.0');
  assert.ok(Date.parse(record.date) >= before - 1000 && Date.parse(record.date) <= Date.now() + 1000, record.date);
  assert.deepEqual(await gateState(page), { shown: false, inert: false, acceptDisabled: true, checked: true });
  await page.keyboard.press('g');
  assert.equal(await page.evaluate(() => document.getElementById('glanceOverlay').classList.contains('open')), true, 'keys work again');
  await page.keyboard.press('Escape');
  await page.reload();
  await page.waitForFunction(() => document.readyState === 'complete');
  assert.equal((await gateState(page)).shown, false);
  assert.deepEqual(await opened.finish(), []);
});

// [what the storage holds, why the gate must show]
const UNREADABLE = [
  ['{not json', 'garbage'],
  [JSON.stringify({ version: '0.9', date: '2026-01-02T03:04:05.000Z' }), 'an older version'],
  [JSON.stringify('1.0'), 'a bare text'],
  [JSON.stringify({ version: '1.0' }), 'no date'],
  [JSON.stringify({ version: '1.0', date: 'hier' }), 'a date that is not one'],
];

test('a record that is garbage or of another version shows the gate', async () => {
  for (const [stored, why] of UNREADABLE) {
    const opened = await openWith(stored);
    assert.equal((await gateState(opened.page)).shown, true, why);
    await opened.finish();
  }
  const accepted = await openWith(ACCEPTED);
  assert.equal((await gateState(accepted.page)).shown, false, 'the current version recorded');
  assert.deepEqual(await accepted.finish(), []);
});

test('a start-up step that throws still shows the gate: storage that refuses to be read, an agreement that does not load', async () => {
  // The storage throws on every read, as a cleared or locked profile can.
  const refusing = await openPage(suite.browser, `${suite.site.url}?terms`, {
    answers: WINDOWS,
    script: [() => {
      localStorage.setItem('qv.termsAccepted', JSON.stringify({ version: '1.0', date: '2026-10-21T08:00:00.000Z' }));
      Storage.prototype.getItem = () => { throw new DOMException('refused', 'SecurityError'); };
    }, null],
  });
  await refusing.page.waitForFunction(() => document.readyState === 'complete');
  assert.equal((await gateState(refusing.page)).shown, true);
  await refusing.page.close();

  // The agreement's page cannot be fetched: the gate stays, the box cannot be ticked.
  const page = await suite.browser.context.newPage();
  await page.addInitScript(() => localStorage.removeItem('qv.termsAccepted'));
  await page.route('**/legal/EULA_v1.0.html', (route) => route.abort());
  await page.goto(`${suite.site.url}?terms`);
  await page.waitForFunction(() => document.getElementById('eulaDoc').textContent.includes('pas pu être chargé'));
  const state = await gateState(page);
  assert.equal(state.shown, true);
  assert.equal(await page.evaluate(() => document.getElementById('eulaChk').disabled), true);
  await page.close();
});

test('decline asks the program to quit with status 0 and writes nothing', async () => {
  const opened = await openWith(null);
  const { page } = opened;
  await page.waitForFunction(() => !document.getElementById('eulaChk').disabled);
  const before = await page.evaluate(() => Object.keys(localStorage).sort());
  await page.click('#eulaChk');
  await page.click('#eulaDeclineBtn');
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:process|exit'));
  const exits = (await opened.calls()).filter((call) => call.name === 'plugin:process|exit');
  assert.deepEqual(exits.map((call) => call.args), [{ code: 0 }]);
  assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).sort()), before);
  assert.equal(await page.evaluate(() => localStorage.getItem('qv.termsAccepted')), null);
  assert.deepEqual(await opened.finish(), []);
});

test('in English the gate shows the English agreement and texts', async () => {
  const opened = await openWith(null, { also: { 'qv.lang': JSON.stringify('en') } });
  const { page } = opened;
  await page.waitForFunction(() => document.querySelector('#eulaDoc h3')?.textContent === '1. Purpose');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('eulaTitle').textContent, document.getElementById('eulaAcceptBtn').textContent]),
    ['License agreement (EULA)', 'Accept and continue']);
  await opened.screenshot('terms-gate-english');
  assert.deepEqual(await opened.finish(), []);
});

const windowCalls = async (opened) => (await opened.calls()).filter((call) => call.name === 'plugin:webview|create_webview_window')
  .map((call) => call.args.options);

test('the "?" buttons and F1 open the chapter of the interface\'s language in the documentation window, never in the page', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { answers: { ...WINDOWS, 'plugin:window|get_all_windows': { value: ['main', 'w_docold1'] } }, freshStorage: true });
  const { page } = opened;
  const start = page.url();
  await page.evaluate(() => document.querySelector('#undercutModal .help-q').click());
  await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:webview|create_webview_window'));
  await page.evaluate(() => window._helpKey());
  await page.evaluate(() => document.getElementById('welLangEn').click());
  await page.evaluate(() => document.querySelector('#undercutModal .help-q').click());
  await page.waitForFunction(() => window.__qvFake.calls.filter((call) => call.name === 'plugin:webview|create_webview_window').length === 3);
  const options = await windowCalls(opened);
  assert.equal(options[0].url, '/docs/fr/14-11-calculateur-d-undercut.html');
  assert.match(options[1].url, /^\/docs\/fr\/[^/]+\.html$/);
  assert.equal(options[2].url, '/docs/en/14-11-undercut-calculator.html');
  for (const option of options) {
    assert.match(option.label, /^w_doc[a-z0-9]+$/);
    assert.ok(option.width >= 980, 'wide enough for the navigation column');
  }
  assert.equal(new Set(options.map((option) => option.label)).size, 3, 'a fresh label for each window');
  const destroyed = (await opened.calls()).filter((call) => call.name === 'plugin:window|destroy').map((call) => call.args.label);
  assert.ok(destroyed.includes('w_docold1'), 'the documentation window shown before is closed');
  assert.ok(!destroyed.includes('main'));
  assert.equal(page.url(), start, 'the application page stays');
  assert.deepEqual(await opened.finish(), []);
});

test('the About box lists the legal documents and opens each in the documentation window', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { answers: WINDOWS, freshStorage: true });
  const { page } = opened;
  await page.evaluate(() => document.getElementById('aboutBtn').click());
  await page.waitForSelector('#aboutModal.open');
  const files = await page.evaluate(() => [...document.querySelectorAll('#aboutModal [data-file]')].map((node) => node.dataset.file));
  assert.deepEqual(files, ['EULA_v1.0.html', 'CGV_LICENCES.html', 'CONFIDENTIALITE_APP.html', 'CREDITS_NON_AFFILIATION.html', 'MENTIONS_LEGALES.html', 'THIRD_PARTY_LICENSES.html']);
  await page.waitForFunction(() => document.querySelector('#aboutModal').textContent.includes('4.1.0'));
  await opened.screenshot('about-box');
  for (const file of files) {
    await page.evaluate((name) => document.querySelector(`#aboutModal [data-file="${name}"]`).click(), file);
  }
  await page.waitForFunction((count) => window.__qvFake.calls.filter((call) => call.name === 'plugin:webview|create_webview_window').length === count, files.length);
  assert.deepEqual((await windowCalls(opened)).map((option) => option.url), files.map((file) => `/legal/${file}`));
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('aboutModal').classList.contains('open')), false);
  assert.deepEqual(await opened.finish(), []);
});
