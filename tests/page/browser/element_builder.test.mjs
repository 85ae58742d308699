import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchBrowser, openPage } from '../support/browser.mjs';
import { startFixture } from '../support/fixture.mjs';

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

// Texts as they come from timing feeds, files and team names.
const TEXTS = [
  '<img src="x" onerror="window.__pwned = 1">',
  '<script>window.__pwned = 1</script>',
  '</td><td>Équipe 2',
  'Team "Fast & Co" &amp; &lt;b&gt;',
  '37T — Suzuka 8h',
];

const ATTRIBUTES = [
  ['title', '<b onmouseover="x()">Équipe</b>', true],
  ['href', 'https://example.org/classement', true],
  ['href', 'legal/EULA_v1.0.html', true],
  ['src', 'data:image/png;base64,iVBORw0KGgo=', true],
  ['href', 'mailto:support@example.org', true],
  ['href', 'javascript:window.__pwned=1', false],
  ['href', 'JavaScript:window.__pwned=1', false],
  ['href', 'java\tscript:window.__pwned=1', false],
  ['href', ' \u0001javascript:window.__pwned=1', false],
  ['src', 'data:text/html,<script>1</script>', false],
  ['onclick', 'window.__pwned=1', false],
  ['OnMouseOver', 'window.__pwned=1', false],
  ['data-act', 'openSettings', true],
];

test('text from outside reaches the page as text, never as markup', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  const results = await page.evaluate((texts) => {
    const { el, fill } = window.__fixture.dom;
    const stage = document.getElementById('stage');
    return texts.map((text) => {
      fill(stage, el('div', { class: 'row', data: { col: 'col-team' } }, el('b', { text }), ' · ', text));
      const row = stage.firstElementChild;
      return { text: row.firstElementChild.textContent, elements: row.querySelectorAll('*').length, whole: row.textContent };
    });
  }, TEXTS);
  for (const [index, text] of TEXTS.entries()) {
    assert.deepEqual(results[index], { text, elements: 1, whole: `${text} · ${text}` }, text);
  }
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.deepEqual(await opened.finish(), []);
});

test('attributes are set as text; handlers and script addresses are refused', async () => {
  const opened = await openPage(browser, fixture.url);
  const { page } = opened;
  const results = await page.evaluate((rows) => {
    const { el, setAttr } = window.__fixture.dom;
    return rows.map(([name, value]) => {
      const node = el('a', { text: 'lien' });
      const accepted = setAttr(node, name, value);
      return { accepted, stored: node.getAttribute(name) };
    });
  }, ATTRIBUTES);
  for (const [index, [name, value, accepted]] of ATTRIBUTES.entries()) {
    assert.deepEqual(results[index], { accepted, stored: accepted ? value : null }, `${name}=${JSON.stringify(value)}`);
  }
  // A refused tag gives an inert element and a loud problem.
  assert.equal(await page.evaluate(() => window.__fixture.dom.el('script', { text: 'window.__pwned=1' }).tagName), 'SPAN');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  const problems = await opened.finish();
  assert.ok(problems.some((line) => line.includes('Attribut refusé : onclick')), problems.join('\n'));
  assert.ok(problems.every((line) => /Attribut refusé|Élément refusé/.test(line)), problems.join('\n'));
});
