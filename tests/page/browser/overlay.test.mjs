import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchBrowser, openPage } from '../support/browser.mjs';
import { startFixture } from '../support/fixture.mjs';

const MARKUP = `<style>.pop{display:none;border:1px solid #888;padding:10px}.pop.open{display:block}</style>
<button id="menuBtn" data-actcap="toggleMenu">⋯</button>
<div id="menu" class="pop"><button id="item" data-act="openDialog">Mon équipe</button></div>
<button id="bellBtn" data-actcap="toggleBell">🔔</button>
<div id="bell" class="pop">Notifications</div>
<div id="dialog" class="pop" style="display:none"><button id="inDialog">dans le dialogue</button><button id="ask">Réinitialiser</button></div>
<div id="question" class="pop"><button id="inQuestion">Annuler</button></div>
<p id="outside">dehors</p>`;

let fixture;
let browser;
before(async () => {
  fixture = await startFixture({ entry: path.resolve('tests/page/browser/fixtures/core_fixture.js'), body: MARKUP });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await fixture?.close();
});

// One user's sequence: after each step, the overlay left open and the overlays
// closed by that step (with the reason the owner hears).
const STEPS = [
  ['click', '#menuBtn', 'menu', []],
  ['click', '#menuBtn', null, ['closed:menu toggle']],
  ['click', '#menuBtn', 'menu', []],
  ['click', '#outside', null, ['closed:menu outside']],
  ['click', '#menuBtn', 'menu', []],
  ['press', 'Escape', null, ['closed:menu escape']],
  ['click', '#menuBtn', 'menu', []],
  ['click', '#bellBtn', 'bell', ['closed:menu outside']],
  ['click', '#bell', 'bell', []],
  ['click', '#bellBtn', null, ['closed:bell toggle']],
  ['click', '#menuBtn', 'menu', []],
  ['click', '#item', 'dialog', ['closed:menu close']],
  ['click', '#inDialog', 'dialog', []],
  ['press', 'Escape', null, ['closed:dialog escape']],
];

test('popovers close on a click outside, their toggle or Escape; a dialog only on Escape', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  await page.evaluate(() => window.__fixture.bindOverlayHandlers());
  for (const [kind, target, open, closed] of STEPS) {
    const label = `${kind} ${target}`;
    await page.evaluate(() => { window.__fixture.calls.length = 0; });
    if (kind === 'press') await page.keyboard.press(target);
    else await page.click(target);
    assert.equal(await page.evaluate(() => window.__fixture.overlay.current()), open, label);
    const heard = await page.evaluate(() => window.__fixture.calls.map((call) => `${call.name} ${call.args.join(' ')}`));
    assert.deepEqual(heard, closed, label);
    const visible = await page.evaluate(() => ['menu', 'bell', 'dialog'].filter((id) => document.getElementById(id).offsetParent !== null));
    assert.deepEqual(visible, open ? [open] : [], label);
  }
  // The dialog was hidden by an inline display; closing it restores that.
  assert.equal(await page.evaluate(() => document.getElementById('dialog').style.display), 'none');
  assert.deepEqual(await opened.finish(), []);
});

test('a dialog opened from a dialog stacks above it; Escape closes the top one and focus goes back to its opener', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  await page.evaluate(() => window.__fixture.overlay.open('dialog'));
  await page.evaluate(() => {
    document.getElementById('ask').addEventListener('click', () => window.__fixture.overlay.open('question'));
  });
  await page.focus('#ask');
  await page.click('#ask');
  const state = () => page.evaluate(() => ({
    open: ['menu', 'bell', 'dialog', 'question'].filter((id) => document.getElementById(id).classList.contains('open')),
    top: window.__fixture.overlay.current(),
    focus: document.activeElement.id || null,
  }));
  assert.deepEqual(await state(), { open: ['dialog', 'question'], top: 'question', focus: 'ask' });
  assert.ok(await page.evaluate(() => Number(document.getElementById('question').style.zIndex) > 0), 'drawn above the first');
  await page.focus('#inQuestion');
  // A click inside the lower dialog, or on the page, closes no dialog.
  await page.click('#outside', { force: true });
  assert.deepEqual((await state()).open, ['dialog', 'question']);
  await page.keyboard.press('Escape');
  assert.deepEqual(await state(), { open: ['dialog'], top: 'dialog', focus: 'ask' });
  assert.equal(await page.evaluate(() => document.getElementById('question').style.zIndex), '');
  await page.keyboard.press('Escape');
  assert.deepEqual((await state()).open, []);
  assert.deepEqual(await opened.finish(), []);
});
