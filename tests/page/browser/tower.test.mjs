// The timing tower of the real page over the race state: the demonstration loaded
// straight into it (as a file would be), a small live session for what moves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationText, makeNationalSession, serializeSession } from '../../../tools/race_fixtures/index.mjs';
import { openPage } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';
import { bikeLaps, sessionOf, stint } from '../support/race_fixtures.mjs';
import { createReplayCursor, prepareReplay } from '../../../frontend/src/logic/replay.js';

const suite = useDashboard();
const DEMO = demonstrationText();
const DEMO_ORDER = JSON.parse(DEMO).bikes.map((bike) => String(bike.number));

async function openTower(options = {}) {
  const opened = await openPage(suite.browser, suite.site.url, options);
  await opened.page.evaluate(() => document.body.classList.remove('wel-home'));
  return opened;
}

const loadDemo = (page) => page.evaluate((text) => window.__fixture.loadSession(JSON.parse(text)), DEMO);
const rowNumbers = (page) => page.$$eval('#towerBody tr', (rows) => rows.map((row) => row.dataset.bike));
const columnIds = (page) => page.$$eval('#towerHeadRow th', (cells) => cells.map((cell) => cell.dataset.colId));
const cellTexts = (page, col) => page.$$eval(`#towerBody td[data-col="${col}"]`, (cells) => cells.map((cell) => cell.textContent));
// The page draws once per frame after a change.
const settled = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
const row = (page, number) => page.locator(`#towerBody tr[data-bike="${number}"]`);

test('the demonstration: 50 rows in standings order, no pit badge, "✕" only on the early retirements', async () => {
  const opened = await openTower({ freshStorage: true });
  const { page } = opened;
  assert.deepEqual(await loadDemo(page), { ok: true });
  assert.deepEqual(await rowNumbers(page), DEMO_ORDER);
  const status = await cellTexts(page, 'col-status');
  assert.deepEqual(DEMO_ORDER.filter((_, i) => status[i] === '✕').sort(), ['111', '191', '199', '44', '52', '66']);
  assert.equal(status.filter((glyph) => glyph === 'P').length, 0);
  assert.equal(await page.locator('#towerBody .box-chip:visible').count(), 0, 'no PIT IN, PIT OUT, PIT, OUT or BOX at the finish');
  assert.deepEqual((await cellTexts(page, 'col-gap')).slice(0, 3), ['-', '+96.2', '+100.0']);
  assert.deepEqual(await columnIds(page), ['pos', 'cat', 'catPos', 'brand', 'pin', 'num', 'team', 'driver', 'last', 'best', 'gap', 'gapPrev',
    'laps', 'stint', 'stintLaps', 'status', 's1', 's2', 's3', 's4', 'median', 'average']);
  // Logos only for the shipped makes, from our own folder.
  const logos = await page.$$eval('#towerBody img.brand-logo', (images) => [...new Set(images.map((image) => image.getAttribute('src')))].sort());
  assert.ok(logos.length >= 5 && logos.every((src) => /^brand\/[a-z]+\.svg$/.test(src)), logos.join());
  assert.ok(await page.$$eval('#towerBody img.brand-logo', (images) => images.every((image) => image.complete && image.naturalWidth > 0)));
  // The standings alone across the window, to see every column.
  await page.evaluate(() => document.querySelector('.shell').classList.add('hide-right'));
  await opened.screenshot('tower-demonstration-dark');
  await page.evaluate(() => document.getElementById('themeLightBtn').click());
  await opened.screenshot('tower-demonstration-light');
  assert.deepEqual(await opened.finish(), []);
});

test('selection in click order, the reference by right click without the menu, pins on top once, ★ not selecting', async () => {
  const opened = await openTower({ freshStorage: true });
  const { page } = opened;
  await loadDemo(page);
  const selection = () => page.evaluate(() => window.__fixture.selection());
  await row(page, '21').click();
  await row(page, '5').click();
  await row(page, '0').click();
  assert.deepEqual((await selection()).bikes, ['21', '5', '0']);
  await settled(page);
  assert.equal(await page.locator('#clearSelBtn').textContent(), '✕ Tout désélectionner (3)');
  assert.deepEqual(await page.$$eval('#towerBody tr.sel', (rows) => rows.map((tr) => tr.dataset.bike)), ['5', '21', '0']);
  await row(page, '5').click();
  assert.deepEqual((await selection()).bikes, ['21', '0'], 'a second click deselects');

  await page.evaluate(() => document.addEventListener('contextmenu', (event) => { window.__menuPrevented = event.defaultPrevented; }));
  await row(page, '37').click({ button: 'right' });
  assert.deepEqual(await selection(), { bikes: ['21', '0', '37'], reference: '37', pinned: [] });
  assert.equal(await page.evaluate(() => window.__menuPrevented), true, 'the web view\u2019s menu is suppressed');

  await row(page, '66').locator('.pin-star').click();
  await row(page, '30').locator('.pin-star').click();
  assert.deepEqual((await selection()).pinned, ['66', '30']);
  assert.deepEqual((await selection()).bikes, ['21', '0', '37'], 'the star does not select');
  await settled(page);
  const order = await rowNumbers(page);
  assert.deepEqual(order.slice(0, 2), ['30', '66'], 'pinned bikes on top, in standings order');
  assert.equal(order.length, 50);
  assert.equal(new Set(order).size, 50, 'a pinned bike is not repeated at its place');
  assert.equal(await row(page, '66').evaluate((tr) => tr.classList.contains('pinned-row')), true);

  // "/" puts the focus in the go-to field; Enter adds the bike, a number no bike has changes nothing.
  await page.keyboard.press('/');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'bikeJump');
  await page.keyboard.type('999');
  await page.keyboard.press('Enter');
  assert.deepEqual((await selection()).bikes, ['21', '0', '37']);
  await page.fill('#bikeJump', '#111');
  await page.keyboard.press('Enter');
  assert.deepEqual((await selection()).bikes, ['21', '0', '37', '111']);

  await page.click('#clearSelBtn');
  assert.deepEqual((await selection()).bikes, []);
  await settled(page);
  assert.equal(await page.locator('#clearSelBtn').isHidden(), true);
  assert.deepEqual(await opened.finish(), []);
});

test('the column chooser applies at once and persists; drag moves a column, a resize drag does not; S4 follows the data', async () => {
  const opened = await openTower({ freshStorage: true });
  const { page } = opened;
  await loadDemo(page);
  await page.click('#colvizBtn');
  assert.equal(await page.locator('#colvizPanel').evaluate((panel) => panel.classList.contains('open')), true);
  await page.locator('#colvizPanel input[data-col-id="team"]').uncheck();
  await page.locator('#colvizPanel input[data-col-id="stops"]').check();
  await settled(page);
  let ids = await columnIds(page);
  assert.equal(ids.includes('team'), false);
  assert.equal(ids.at(-1), 'stops');
  await page.keyboard.press('Escape');

  // Drag "N°" onto the left half of "POS"; then widen "Pilote" by its handle.
  const box = async (selector) => page.locator(selector).boundingBox();
  const num = await box('#towerHeadRow th[data-col-id="num"]');
  const pos = await box('#towerHeadRow th[data-col-id="pos"]');
  await page.mouse.move(num.x + num.width / 2, num.y + num.height / 2);
  await page.mouse.down();
  await page.mouse.move(pos.x + 6, pos.y + pos.height / 2, { steps: 8 });
  await page.mouse.up();
  await settled(page);
  ids = await columnIds(page);
  assert.deepEqual(ids.slice(0, 2), ['num', 'pos']);
  const handle = await box('#towerHeadRow th[data-col-id="driver"] .col-resizer');
  const before = (await box('#towerHeadRow th[data-col-id="driver"]')).width;
  await page.mouse.move(handle.x + 2, handle.y + handle.height / 2);
  await page.mouse.down();
  await page.mouse.move(handle.x + 262, handle.y + handle.height / 2, { steps: 8 });
  await page.mouse.up();
  await settled(page);
  assert.deepEqual(await columnIds(page), ids, 'the resize moved no column');
  const stored = await page.evaluate(() => window.__fixture.setting('towerColumns'));
  const driver = stored.find((item) => item.id === 'driver');
  assert.ok(driver.width >= before + 200, `${driver.width} after ${before}`);

  // The layout comes back after a restart.
  await page.reload();
  await page.evaluate(() => document.body.classList.remove('wel-home'));
  await loadDemo(page);
  assert.deepEqual(await columnIds(page), ids);
  assert.equal(await page.locator('#towerHeadRow th[data-col-id="driver"]').evaluate((th) => th.style.width), `${driver.width}px`);

  // A session timed in three sectors has no S4 column.
  const national = JSON.parse(serializeSession(makeNationalSession({ kind: 'race', count: 8 })));
  await page.evaluate((value) => window.__fixture.loadSession(value), national);
  assert.equal((await columnIds(page)).includes('s4'), false);
  assert.equal((await columnIds(page)).includes('s3'), true);

  await page.click('#colvizBtn');
  await page.click('#colvizPanel .colviz-standard');
  await settled(page);
  assert.deepEqual((await page.evaluate(() => window.__fixture.setting('towerColumns'))).filter((item) => item.visible).map((item) => item.id).slice(0, 7),
    ['pos', 'cat', 'catPos', 'brand', 'pin', 'num', 'team']);
  assert.deepEqual(await opened.finish(), []);
});

// A session of four bikes in the demonstration's form, played as the replay plays it:
// bike 7 comes in at the end of its lap 10 (1445 s; the timing flags the stop's record,
// its lap 11 at 1658 s), bike 12 passes bike 1 on lap 11.
const RECORDED = sessionOf([
  ...bikeLaps('1', [...stint(1, 10, { t: 140 }), { lap: 11, t: 170 }]),
  ...bikeLaps('12', stint(1, 11, (lap) => ({ t: lap === 11 ? 139.9 : 142 }))),
  ...bikeLaps('7', [...stint(1, 9, { t: 144 }), { lap: 10, t: 149 }, { lap: 11, run: 2, ss: 1, t: 213, pin: 1, pout: 1, poutf: 1, tst: 45, di: 2 }]),
  ...bikeLaps('0', stint(1, 10, { t: 150 })),
], {
  race: { name: 'Race', flag: 'GREEN', session_type: 'race' },
  bikes: ['1', '12', '7', '0'].map((number, i) => ({ number, pos: i + 1, cat: number === '0' ? 'SST' : 'EWC', brand: 'MV AGUSTA', team: `<img src=x onerror=alert(1)> ${number}` })),
});
const { replay: RECORDED_REPLAY } = prepareReplay(RECORDED);

// The session at 1450 s: bike 7 entered the pit lane 5 s ago.
function liveSession() {
  return createReplayCursor(RECORDED_REPLAY).seek(1450);
}

// What came between two moments of the session.
function batchBetween(from, to) {
  const cursor = createReplayCursor(RECORDED_REPLAY);
  cursor.seek(from);
  return cursor.advance(to);
}

test('a batch that changes nothing touches no element and restarts no animation; a new one updates the rows in place', async () => {
  const opened = await openTower({ freshStorage: true });
  const { page } = opened;
  await page.evaluate((value) => window.__fixture.live.load(value), liveSession());
  await page.evaluate(() => window.__fixture.live.clock(1450));
  const chip = row(page, '7').locator('td[data-col="col-last"] .box-chip');
  assert.equal(await chip.textContent(), 'PIT IN');
  assert.equal(await chip.evaluate((node) => node.classList.contains('blink20')), true);
  assert.equal(await row(page, '7').locator('td[data-col="col-status"]').textContent(), 'P');
  assert.equal(await row(page, '1').locator('td[data-col="col-brand"]').textContent(), 'MV AGUSTA', 'an unknown make is text');
  assert.equal(await page.locator('#towerBody img').count(), 0, 'team names are text, never markup');

  // Watch everything from here on.
  await page.evaluate(() => {
    window.__rows = [...document.querySelectorAll('#towerBody tr')];
    window.__blink = document.querySelector('#towerBody tr[data-bike="7"] .box-chip').getAnimations()[0];
    window.__blinkTime = window.__blink.currentTime;
    window.__mutations = [];
    new MutationObserver((list) => window.__mutations.push(...list.map((m) => `${m.type} ${m.target.nodeName}${m.addedNodes.length ? ' added' : ''}`)))
      .observe(document.getElementById('towerBody'), { subtree: true, childList: true, attributes: true, characterData: true });
  });
  assert.deepEqual(await page.evaluate(() => window.__fixture.live.apply({ race: { flag: 'GREEN' }, bikes: [{ number: '1', pos: 1 }] })), { ok: true });
  await settled(page);
  const quiet = await page.evaluate(() => ({
    mutations: window.__mutations,
    sameAnimation: document.querySelector('#towerBody tr[data-bike="7"] .box-chip').getAnimations()[0] === window.__blink,
    advanced: window.__blink.currentTime > window.__blinkTime,
    slides: window.__rows.flatMap((tr) => tr.getAnimations()).length,
  }));
  assert.deepEqual(quiet, { mutations: [], sameAnimation: true, advanced: true, slides: 0 });

  // Bike 0 gains its lap 10 and overtakes nobody; bike 7 leaves the pit lane; bike 12 passes bike 1.
  await page.evaluate(() => { window.__mutations = []; });
  await page.evaluate(() => window.__fixture.live.clock(1560));
  await page.evaluate((batch) => window.__fixture.live.apply(batch), batchBetween(1450, 1560));
  const moved = await page.evaluate(() => ({
    order: [...document.querySelectorAll('#towerBody tr')].map((tr) => tr.dataset.bike),
    sameRows: [...document.querySelectorAll('#towerBody tr')].every((tr) => window.__rows.includes(tr)),
    inserted: window.__mutations.filter((m) => m === 'childList TBODY added').length,
    slides: window.__rows.filter((tr) => tr.getAnimations().length).map((tr) => tr.dataset.bike),
  }));
  assert.deepEqual(moved.order, ['12', '1', '7', '0']);
  assert.equal(moved.sameRows, true, 'no row was rebuilt');
  assert.ok(moved.inserted <= 1, `${moved.inserted} row moves`);
  assert.ok(moved.slides.includes('12'), 'the bike that gained a place slides');
  assert.equal(await row(page, '7').locator('td[data-col="col-status"]').textContent(), '↗');
  assert.equal(await row(page, '12').locator('td[data-col="col-last"]').evaluate((td) => td.className), 'clap-p clap-blink',
    'a best lap set by the batch flashes');
  assert.deepEqual(await opened.finish(), []);
});

test('a moved row\u2019s blinking chip keeps its phase; with reduced motion, rows change places without sliding', async () => {
  const opened = await openTower({ freshStorage: true });
  const { page } = opened;
  await page.evaluate((value) => window.__fixture.live.load(value), liveSession());
  await page.evaluate(() => window.__fixture.live.clock(1450));
  const blinkTime = () => page.evaluate(() => document.querySelector('#towerBody tr[data-bike="7"] .box-chip').getAnimations()[0]?.currentTime ?? null);
  // The entry was 5 s of session time ago: the blinking stands about 5 s into its timeline.
  const before = await blinkTime();
  assert.ok(before >= 4900, `${before}`);
  await page.evaluate(() => window.__fixture.live.apply({ bikes: [{ number: '7', pos: 1 }, { number: '1', pos: 2 }, { number: '12', pos: 3 }, { number: '0', pos: 4 }] }));
  assert.deepEqual(await rowNumbers(page), ['7', '1', '12', '0']);
  assert.ok(await blinkTime() >= before, 'moving the row did not restart the blinking');
  // The slides of that move end before motion is reduced.
  await page.$$eval('#towerBody tr', (rows) => rows.forEach((tr) => tr.getAnimations().forEach((animation) => animation.finish())));
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.evaluate(() => window.__fixture.live.apply({ bikes: [{ number: '0', pos: 1 }, { number: '1', pos: 2 }, { number: '12', pos: 3 }, { number: '7', pos: 4 }] }));
  assert.deepEqual(await rowNumbers(page), ['0', '1', '12', '7']);
  assert.equal(await page.$$eval('#towerBody tr', (rows) => rows.flatMap((tr) => tr.getAnimations()).length), 0);
  assert.deepEqual(await opened.finish(), []);
});

test('the standings mounted elsewhere render the same table and select as the tower does; no record flashes on a load or a redraw', async () => {
  const opened = await openTower({ freshStorage: true });
  const { page } = opened;
  await page.evaluate(() => window.__fixture.live.clock(1450));
  await page.evaluate((value) => window.__fixture.live.load(value), liveSession());
  await page.evaluate(() => {
    const host = document.body.appendChild(document.createElement('div'));
    host.id = 'standingsHost';
    window.__fixture.mountStandings('#standingsHost');
  });
  const table = (root) => page.evaluate((selector) => ({
    rows: [...document.querySelectorAll(`${selector} tbody tr`)].map((tr) => tr.dataset.bike),
    columns: [...document.querySelectorAll(`${selector} thead th`)].map((th) => th.dataset.colId),
    cells: [...document.querySelectorAll(`${selector} tbody td`)].map((td) => td.textContent),
  }), root);
  const tower = await table('table:has(> #towerHead)');
  assert.deepEqual(await table('#standingsHost'), tower);
  assert.deepEqual(tower.rows, ['1', '12', '7', '0']);

  await page.locator('#standingsHost tr[data-bike="12"]').click();
  assert.deepEqual((await page.evaluate(() => window.__fixture.selection())).bikes, ['12']);
  await settled(page);
  assert.equal(await row(page, '12').evaluate((tr) => tr.classList.contains('sel')), true, 'the tower follows');

  // A load, then redraws (the selection, the language) flash nothing.
  await page.locator('#standingsHost tr[data-bike="12"]').click();
  await page.evaluate(() => document.getElementById('langEnBtn').click());
  await settled(page);
  assert.equal(await page.locator('.tw .clap-blink').count(), 0);

  await page.evaluate(() => window.__fixture.standings.destroy());
  assert.equal(await page.locator('#standingsHost table').count(), 0);
  await page.evaluate(() => window.__fixture.live.apply({ bikes: [{ number: '0', pos: 1 }, { number: '1', pos: 2 }, { number: '12', pos: 3 }, { number: '7', pos: 4 }] }));
  assert.deepEqual(await rowNumbers(page), ['0', '1', '12', '7'], 'the tower draws on without the other table');
  assert.deepEqual(await opened.finish(), []);
});

// What a cell shows of its column's place and font, read from the page.
function cellLook(selectors) {
  const tower = document.querySelector('.tower');
  const towerLeft = tower.getBoundingClientRect().left + tower.clientLeft;
  return Object.fromEntries(selectors.map((selector) => {
    const cell = document.querySelector(selector);
    const style = getComputedStyle(cell);
    return [selector, { left: Math.round(cell.getBoundingClientRect().left - towerLeft), align: style.textAlign === 'start' ? 'left' : style.textAlign, mono: /^"?IBM Plex Mono/.test(style.fontFamily) }];
  }));
}

test('scrolled sideways, POS and N° stay at the left, in the user\u2019s order too; figures are right-aligned in monospace', async () => {
  const opened = await openTower({ freshStorage: true });
  const { page } = opened;
  await page.setViewportSize({ width: 1200, height: 700 });
  await loadDemo(page);
  await row(page, '21').click();
  await settled(page);
  const scrolled = async () => {
    const widths = await page.evaluate(() => {
      const tower = document.querySelector('.tower');
      tower.scrollLeft = 0;
      const cell = (col) => document.querySelector(`#towerBody tr[data-bike="21"] td[data-col="${col}"]`).getBoundingClientRect().width;
      return { pos: cell('col-pos'), num: cell('col-num'), wide: tower.scrollWidth > tower.clientWidth };
    });
    await page.evaluate(() => { document.querySelector('.tower').scrollLeft = 600; });
    await settled(page);
    return widths;
  };
  const first = (col) => `#towerBody tr[data-bike="21"] td[data-col="${col}"]`;
  const head = (col) => `#towerHeadRow th[data-col="${col}"]`;

  // [layout, the sticky cells' expected order]
  const layouts = [
    ['standard', null, ['col-pos', 'col-num']],
    ['N° first', ['num', 'pos'], ['col-num', 'col-pos']],
  ];
  for (const [name, lead, order] of layouts) {
    if (lead) {
      await page.evaluate((ids) => {
        const rest = JSON.parse(localStorage.getItem('qv.towerColumns') ?? 'null') ?? [];
        localStorage.setItem('qv.towerColumns', JSON.stringify([...ids.map((id) => ({ id, visible: true, width: null })), ...rest.filter((c) => !ids.includes(c.id))]));
      }, lead);
      await page.reload();
      await page.evaluate(() => document.body.classList.remove('wel-home'));
      await loadDemo(page);
      await row(page, '21').click();
      await settled(page);
    }
    const widths = await scrolled();
    assert.equal(widths.wide, true, `${name}: the table is wider than its column`);
    const look = await page.evaluate(cellLook, [first(order[0]), first(order[1]), head(order[0]), head(order[1]), first('col-team')]);
    const firstWidth = widths[order[0] === 'col-pos' ? 'pos' : 'num'];
    assert.equal(look[first(order[0])].left, 0, `${name}: ${order[0]} at the edge`);
    assert.ok(Math.abs(look[first(order[1])].left - firstWidth) <= 1, `${name}: ${order[1]} right after it (${look[first(order[1])].left} for ${firstWidth})`);
    assert.equal(look[head(order[0])].left, 0, `${name}: its heading too`);
    assert.ok(Math.abs(look[head(order[1])].left - firstWidth) <= 1, `${name}: ${order[1]}'s heading too`);
    assert.ok(look[first('col-team')].left < 0, `${name}: the team scrolled away`);
    // What scrolls beneath a sticky cell does not show through it, selected row included.
    assert.deepEqual(await page.$eval(first('col-num'), (cell) => {
      const style = getComputedStyle(cell);
      return [style.position, style.backgroundImage.startsWith('linear-gradient'), style.backgroundColor !== 'rgba(0, 0, 0, 0)'];
    }), ['sticky', true, true], name);
  }

  // [column, text-align, monospace]: times, gaps and counts right-aligned in the
  // monospace font; the number left-aligned in it; names in the text font.
  const COLUMNS = [
    ['col-pos', 'right', true], ['col-num', 'left', true], ['col-team', 'left', false], ['col-driver', 'left', false],
    ['col-last', 'right', true], ['col-best', 'right', true], ['col-gap', 'right', true], ['col-gapprev', 'right', true],
    ['col-laps', 'right', true], ['col-s1', 'right', true], ['col-s4', 'right', true], ['col-median', 'right', true],
    ['col-average', 'right', true],
  ];
  const looks = await page.evaluate(cellLook, COLUMNS.flatMap(([col]) => [first(col), head(col)]));
  for (const [col, align, mono] of COLUMNS) {
    assert.deepEqual([looks[first(col)].align, looks[first(col)].mono], [align, mono], col);
    assert.equal(looks[head(col)].align, align, `${col}: the heading on the same side`);
  }
  await opened.screenshot('tower-scrolled-sideways');
  assert.deepEqual(await opened.finish(), []);
});
