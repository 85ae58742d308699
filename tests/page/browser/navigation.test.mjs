// Navigation in the real page: the keyboard shortcuts as one table of cases, the ⋯ menu
// offering only what works, the command palette (filter, move, run, live redraw) and
// the interactive tutorial's first run after the demonstration.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationText, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';

const suite = useDashboard();
const RACE = makeRace({ hours: 1, count: 12, classes: { EWC: 8, SST: 4 } });
const fixture = (page, name, ...args) => page.evaluate(([n, a]) => window.__fixture[n](...a), [name, args]);
const ANSWERS = {
  load_demo_data: { value: demonstrationText() }, load_replay_backup: { value: '' }, save_replay_backup: { value: true },
  'plugin:window|is_fullscreen': { value: false }, 'plugin:window|set_fullscreen': { value: null },
};

const body = (page) => page.evaluate(() => document.body.className);
const called = async (opened, name) => (await opened.calls()).filter((call) => call.name === name);
const press = (page, init) => page.evaluate((i) => {
  const target = document.activeElement ?? document.body;
  target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...i }));
}, init);

async function withSession(page) {
  await fixture(page, 'loadSession', RACE);
  await page.waitForFunction(() => !document.body.classList.contains('wel-home'));
}

// [title, prepare(page), key press (a key for the keyboard, or an event's fields), check(page, opened)]
const KEYS = [
  ['H goes home from the race workspace', withSession, 'h', async (page) => assert.match(await body(page), /wel-home/)],
  ['Shift+H is H too', withSession, 'Shift+H', async (page) => assert.match(await body(page), /wel-home/)],
  ['H on the welcome screen does nothing (its button is not shown)', null, 'h', async (page) => assert.equal(await body(page), 'wel-home')],
  ['Ctrl+H is not H', withSession, 'Control+h', async (page) => assert.doesNotMatch(await body(page), /wel-home/)],
  ['H typed in a field stays in the field', async (page) => {
    await withSession(page);
    await page.focus('#filterDriver');
  }, 'h', async (page) => {
    assert.doesNotMatch(await body(page), /wel-home/);
    assert.equal(await page.inputValue('#filterDriver'), 'h');
  }],
  ['a held-down key repeats nothing', withSession, { key: 'h', repeat: true }, async (page) => assert.doesNotMatch(await body(page), /wel-home/)],
  ['"/" focuses the go-to field', withSession, '/', async (page) => assert.equal(await page.evaluate(() => document.activeElement.id), 'bikeJump')],
  ['Shift+":" (a French keyboard\'s "/") focuses it too', withSession, { key: '/', code: 'Period', shiftKey: true },
    async (page) => assert.equal(await page.evaluate(() => document.activeElement.id), 'bikeJump')],
  ['"/" on the welcome screen does nothing', null, '/', async (page) => assert.equal(await page.evaluate(() => document.activeElement.id), '')],
  ['Ctrl+K opens the palette, its field focused', null, 'Control+k', async (page) => {
    assert.equal(await page.isVisible('#cmdPalette'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'cmdPaletteInput');
  }],
  ['F asks the window for full screen', null, 'f', async (page, opened) => {
    await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'plugin:window|set_fullscreen'));
    assert.deepEqual((await called(opened, 'plugin:window|set_fullscreen')).map((call) => call.args), [{ fullscreen: true }]);
  }],
  ['G opens the glance, and G again closes it', withSession, 'g', async (page) => {
    assert.equal(await page.isVisible('#glanceOverlay'), true);
    await page.keyboard.press('g');
    assert.equal(await page.isHidden('#glanceOverlay'), true);
  }],
  ['L presses the Live button', withSession, 'l', async (page) => {
    await page.waitForFunction(() => window.__qvFake.calls.some((call) => call.name === 'read_snapshot'));
  }],
  ['L on the welcome screen does nothing', null, 'l', async (page, opened) => assert.deepEqual(await called(opened, 'read_snapshot'), [])],
  ['R stops a running replay', async (page) => {
    await page.click('#welDemoBtn');
    await page.waitForFunction(() => window.__fixture.replay()?.playing === true);
  }, 'r', async (page) => {
    assert.equal(await page.evaluate(() => window.__fixture.replay().playing), false);
    assert.equal(await page.isHidden('#replayBtn'), true);
  }],
  ['Esc closes the palette only, then the ⋯ menu behind stays shut', async (page) => {
    await page.click('#moreBtn');
    await page.click('#cmdPaletteBtn');
    await page.waitForSelector('#cmdPalette.open');
  }, 'Escape', async (page) => {
    assert.equal(await page.isHidden('#cmdPalette'), true);
    assert.equal(await page.isHidden('#moreMenu'), true);
  }],
  ['no shortcut while the terms gate is up', async (page) => {
    await withSession(page);
    await page.evaluate(() => { document.getElementById('eulaGate').style.display = 'flex'; });
  }, 'h', async (page) => assert.doesNotMatch(await body(page), /wel-home/)],
];

for (const [title, prepare, key, check] of KEYS) {
  test(`key: ${title}`, async () => {
    const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, answers: ANSWERS });
    const { page } = opened;
    if (prepare) await prepare(page);
    if (typeof key === 'string') await page.keyboard.press(key);
    else await press(page, key);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
    await check(page, opened);
    assert.deepEqual(await opened.finish(), []);
  });
}

test('the ⋯ menu offers only entries that do something, and a click on one closes it first', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, answers: ANSWERS });
  const { page } = opened;
  await page.click('#moreBtn');
  await page.waitForSelector('#moreMenu.open');
  const shown = await page.$$eval('#moreMenu .mm-item', (items) => items.filter((item) => item.checkVisibility()).map((item) => item.id || item.dataset.profile || item.dataset.pf));
  // Inside the program (the bridge answers) TV mode on another screen, the second window
  // and the capture are offered. The profiles close the menu: the four presets and "save
  // as new" (no profile applied yet, so no "save").
  assert.deepEqual(shown, ['loadBtn', 'replayMenuBtn', 'archivesBtn', 'reportBtn', 'myTeamBtn', 'glanceBtn', 'tvDetachBtn', 'secondWindowBtn', 'captureBtn',
    'undercutBtn', 'cmdPaletteBtn', 'manualBtn', 'aboutBtn', 'errReportBtn', 'manager', 'expert', 'pitboard', 'mechanic', 'save-new']);
  assert.deepEqual(await page.$$eval('#moreMenu .mm-head', (heads) => heads.filter((head) => head.checkVisibility()).map((head) => head.textContent)),
    ['Données', 'Affichage', 'Outils', 'Aide', 'Profils']);
  await opened.screenshot('navigation-menu');
  await page.click('#myTeamBtn');
  await page.waitForSelector('#myTeamModal.open');
  assert.equal(await page.isHidden('#moreMenu'), true);
  assert.deepEqual(await opened.finish(), []);
});

test('the palette filters without case or accents, moves, runs and keeps its place while the session polls', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { freshStorage: true, answers: ANSWERS });
  const { page } = opened;
  await withSession(page);
  await page.keyboard.press('Control+k');
  const labels = () => page.$$eval('#cmdPaletteList .cmd-item .cmd-lbl', (items) => items.map((item) => item.textContent));
  const current = () => page.$eval('#cmdPaletteList .cmd-item.sel .cmd-lbl', (item) => item.textContent);
  await page.fill('#cmdPaletteInput', 'COMPARATIF');
  assert.deepEqual(await labels(), ['Comparatif Q/C']);
  await page.fill('#cmdPaletteInput', 'regularite');
  assert.deepEqual(await labels(), ['Régularité σ']);
  // Pattern characters are only characters.
  await page.fill('#cmdPaletteInput', '(.*');
  assert.deepEqual(await labels(), []);
  assert.equal(await page.isVisible('#cmdPaletteEmpty'), true);
  // Bikes by number and rider.
  const bike = RACE.bikes[3];
  await page.fill('#cmdPaletteInput', bike.drivers[0].split(' ')[0].toLowerCase());
  assert.ok((await labels()).includes(`#${bike.number} ${bike.team}`));
  await page.fill('#cmdPaletteInput', 'e');
  const all = await labels();
  assert.ok(all.length > 8);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await current(), all[2]);
  await page.keyboard.press('ArrowUp');
  assert.equal(await current(), all[1]);
  // The session's next poll redraws the list: the text and the current entry stay.
  await fixture(page, 'loadSession', RACE);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 30))));
  assert.equal(await page.inputValue('#cmdPaletteInput'), 'e');
  assert.equal(await current(), all[1]);
  // The last entries scroll into view.
  for (let i = 0; i < all.length - 2; i += 1) await page.keyboard.press('ArrowDown');
  assert.equal(await page.$eval('#cmdPaletteList .cmd-item.sel', (row) => {
    const list = row.parentElement.getBoundingClientRect();
    const box = row.getBoundingClientRect();
    return box.top >= list.top - 1 && box.bottom <= list.bottom + 1;
  }), true);
  await opened.screenshot('navigation-palette');
  await page.fill('#cmdPaletteInput', 'scouting');
  await page.keyboard.press('Enter');
  assert.equal(await page.isHidden('#cmdPalette'), true);
  assert.match(await body(page), /space-scouting/);
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('qv.workspace'))), 'scouting');
  assert.deepEqual(await opened.finish(), []);
});

test('the tutorial runs once, after the demonstration loads, its steps following what is on screen', async () => {
  const opened = await openPage(suite.browser, `${suite.site.url}?tutorial`, { freshStorage: true, answers: ANSWERS });
  const { page } = opened;
  assert.equal(await page.isHidden('#tutoBubble'), true, 'never over the welcome screen');
  await page.click('#welDemoBtn');
  await page.waitForSelector('#tutoBubble.tuto-on');
  assert.equal(await page.textContent('#tutoTag'), 'Étape 1 / 8');
  assert.equal(await page.isDisabled('#tutoPrevBtn'), true);
  assert.equal(await page.evaluate(() => document.querySelector('.tuto-hl')?.id), 'spaceNav');
  // Clear of the demonstration banner.
  const [bubbleTop, bannerBottom] = await page.evaluate(() => [document.getElementById('tutoBubble').getBoundingClientRect().top,
    document.getElementById('demoBanner').getBoundingClientRect().bottom]);
  assert.ok(bubbleTop >= bannerBottom, `${bubbleTop} below ${bannerBottom}`);
  await opened.screenshot('navigation-tutorial');
  await page.click('#tutoNextBtn');
  assert.equal(await page.textContent('#tutoTag'), 'Étape 2 / 8');
  assert.equal(await page.isDisabled('#tutoPrevBtn'), false);
  // The replay stopped, its step goes and the count follows.
  await page.keyboard.press('r');
  await page.waitForFunction(() => document.getElementById('tutoTag').textContent === 'Étape 2 / 7');
  // It follows the window's size.
  const before = await page.$eval('#tutoBubble', (node) => node.style.left);
  await page.click('#tutoNextBtn');
  await page.setViewportSize({ width: 1100, height: 760 });
  await page.waitForFunction((left) => document.getElementById('tutoBubble').style.left !== left, before);
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#tutoBubble'), true);
  assert.equal(await page.evaluate(() => document.querySelector('.tuto-hl')), null);
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('qv.tutorialSeen'))), true);

  // Never again by itself; the settings start it again from its first step.
  await page.reload();
  await page.click('#welDemoBtn');
  await page.waitForFunction(() => window.__fixture.replay()?.playing === true);
  await page.waitForTimeout(600);
  assert.equal(await page.isHidden('#tutoBubble'), true);
  await page.click('#settingsBtn');
  await page.click('[data-act="startTutorialFromSettings"]');
  assert.equal(await page.isHidden('#settingsModal'), true);
  assert.equal(await page.textContent('#tutoTag'), 'Étape 1 / 8');
  // Going home ends it, and ends the demonstration.
  await page.keyboard.press('h');
  assert.equal(await page.isHidden('#tutoBubble'), true);
  await page.waitForFunction(() => window.__fixture.feed() === null && document.getElementById('demoBanner') === null);
  assert.match(await body(page), /wel-home/);
  assert.equal(await page.isHidden('#welResumeBtn'), true, 'the demonstration is not offered for resume');
  assert.deepEqual(await opened.finish(), []);
});
