import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchBrowser, openPage } from '../support/browser.mjs';
import { collectWarnings, startFixture } from '../support/fixture.mjs';

let fixture;
let browser;
before(async () => {
  fixture = await startFixture({ entry: path.resolve('tests/page/browser/fixtures/core_fixture.js'), body: '<main id="stage"></main>' });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await fixture?.close();
});

const OVERLAY = `<div id="ov" data-act="overlayClose" data-close="recClose" style="position:fixed;inset:0;background:#0008">
  <div id="panel" style="margin:120px auto;width:300px;padding:30px;background:#222">Texte
  <button id="cancel" data-act="recClose">Annuler</button></div></div>`;

// Each case: markup on the stage, one user action, the handler calls it must
// give (in order) and the warning it must leave in the problem buffer.
const CASES = [
  { title: 'a bare name', markup: '<button id="b" data-act="rec">x</button>', action: ['click', '#b'],
    calls: [{ name: 'rec', args: [], element: 'b' }] },
  { title: 'a colon inside a JSON string stays in the argument', markup: `<button id="b" data-act='rec:["a:b","c"]'>x</button>`,
    action: ['click', '#b'], calls: [{ name: 'rec', args: ['a:b', 'c'], element: 'b' }] },
  { title: 'numbers and true arrive as JSON values', markup: '<button id="b" data-act="rec:[-1,1,true]">x</button>',
    action: ['click', '#b'], calls: [{ name: 'rec', args: [-1, 1, true], element: 'b' }] },
  { title: '"$el" is the element carrying the binding', markup: `<button id="b" data-act='rec:["Dunlop","$el"]'>x</button>`,
    action: ['click', '#b'], calls: [{ name: 'rec', args: ['Dunlop', '#b'], element: 'b' }] },
  { title: '"$elval" is read when the change fires, not at load',
    markup: `<select id="sel" data-change='rec:["$elval"]'><option value="spa">Spa</option><option value="suzuka">Suzuka</option></select>`,
    action: ['select', '#sel', 'suzuka'], calls: [{ name: 'rec', args: ['suzuka'], element: 'sel' }] },
  { title: 'a click on a nested child runs the nearest binding only',
    markup: '<div id="outer" data-act="recOuter"><button id="b" data-act="rec:[1]"><b id="inner">x</b></button></div>',
    action: ['click', '#inner'], calls: [{ name: 'rec', args: [1], element: 'b' }] },
  { title: 'a handler registered after its element is found at event time', markup: '<button id="b" data-act="lateHandler">x</button>',
    register: 'lateHandler', action: ['click', '#b'], calls: [{ name: 'lateHandler', args: [], element: 'b' }] },
  { title: 'a capture-phase binding runs before every bubbling listener of the click',
    markup: '<button id="b" data-actcap="recCap" data-act="rec">x</button>', listen: 'b', action: ['click', '#b'],
    calls: [{ name: 'recCap', args: [], element: 'b' }, { name: 'listener:b' }, { name: 'rec', args: [], element: 'b' }, { name: 'listener:document' }] },
  { title: 'a key-down handler reads the key from its context', markup: '<input id="i" data-keydown="rec">',
    action: ['press', '#i', 'Enter'], calls: [{ name: 'rec', args: [], element: 'i', key: 'Enter' }] },
  { title: 'an input binding fires as the user types', markup: '<input id="i" data-input="rec">',
    action: ['fill', '#i', '37'], calls: [{ name: 'rec', args: [], element: 'i' }] },
  { title: 'malformed argument JSON is reported and calls nothing', markup: `<button id="b" data-act='rec:["a",'>x</button>`,
    action: ['click', '#b'], calls: [], warning: /Arguments illisibles pour rec/ },
  { title: 'an unregistered name is reported, and no global of that name runs', markup: '<button id="b" data-act="print">x</button>',
    action: ['click', '#b'], calls: [], warning: /Action inconnue : print/ },
  { title: 'a click on the backdrop closes the overlay through data-close', markup: OVERLAY, action: ['clickAt', 8, 8],
    calls: [{ name: 'recClose', args: [], element: 'ov' }] },
  { title: 'a click on the panel of the overlay leaves it open', markup: OVERLAY, action: ['click', '#panel'], calls: [] },
  { title: 'a button inside the overlay runs its own handler once', markup: OVERLAY, action: ['click', '#cancel'],
    calls: [{ name: 'recClose', args: [], element: 'cancel' }] },
];

function normalise(call) {
  return 'args' in call ? { key: null, ...call } : call;
}

test('the dispatcher reads each binding at event time and calls only registered handlers', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  const warnings = collectWarnings(page);
  await page.evaluate(() => {
    for (const name of ['rec', 'recOuter', 'recCap', 'recClose']) window.__fixture.record(name);
    window.__fixture.listenOnDocument();
  });
  for (const item of CASES) {
    await page.evaluate((markup) => {
      document.getElementById('stage').innerHTML = markup;
      window.__fixture.calls.length = 0;
    }, item.markup);
    if (item.register) await page.evaluate((name) => window.__fixture.record(name), item.register);
    if (item.listen) await page.evaluate((id) => window.__fixture.listenOn(id), item.listen);
    const before = warnings.length;
    const [kind, ...rest] = item.action;
    if (kind === 'click') await page.click(rest[0]);
    else if (kind === 'clickAt') await page.mouse.click(rest[0], rest[1]);
    else if (kind === 'select') await page.selectOption(rest[0], rest[1]);
    else if (kind === 'press') await page.press(rest[0], rest[1]);
    else if (kind === 'fill') await page.fill(rest[0], rest[1]);
    const calls = (await page.evaluate(() => window.__fixture.calls)).filter((call) => call.name !== 'listener:document' || item.listen);
    assert.deepEqual(calls, item.calls.map(normalise), item.title);
    const added = warnings.slice(before);
    if (item.warning) assert.ok(added.some((text) => item.warning.test(text)), `${item.title}: ${added.join(' | ')}`);
    else assert.deepEqual(added, [], item.title);
  }
  assert.deepEqual(await opened.finish(), []);
});

test('a failing handler is reported and the next click is served', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  await page.evaluate(() => {
    window.__fixture.fail('broken');
    window.__fixture.record('rec');
    document.getElementById('stage').innerHTML = '<button id="a" data-act="broken">a</button><button id="b" data-act="rec">b</button>';
  });
  await page.click('#a');
  await page.click('#b');
  assert.deepEqual((await page.evaluate(() => window.__fixture.calls)).map((call) => call.name), ['rec']);
  assert.ok((await page.evaluate(() => window.__fixture.problems())).includes('Échec de broken : en panne'));
  const problems = await opened.finish();
  assert.equal(problems.length, 1);
  assert.match(problems[0], /Échec de broken : en panne/);
});
