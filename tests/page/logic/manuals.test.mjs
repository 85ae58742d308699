// The manuals' generator: the shipped sources give the same bytes twice and name the one
// version; a source that would put a script, an outside address, a missing screenshot or
// a page out of order into a manual is refused at build time, never shipped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { MANUALS, readPages, renderManual } from '../../../tools/help_site/manuals.mjs';
import { HELP_VERSION } from '../../../frontend/src/logic/help_version.js';

const root = path.resolve('.');

test('each manual is the same bytes twice, in its language, with the version in every footer', () => {
  for (const lang of Object.keys(MANUALS)) {
    const text = renderManual(root, lang);
    assert.equal(renderManual(root, lang), text);
    assert.match(text, new RegExp(`<html lang="${lang}">`));
    assert.doesNotMatch(text, /\{\{|<script/);
    const pages = readPages(root, lang);
    const footers = text.split(MANUALS[lang].footer).length - 1;
    assert.equal(footers, pages.length + 1, 'the cover and every page');
    assert.ok(MANUALS[lang].footer.endsWith(`v${HELP_VERSION}`));
  }
});

test('both manuals have the same pages, in the same groups', () => {
  const shape = (lang) => readPages(root, lang).map(({ number, group, body }) => [number, group, (body.match(/<img /g) ?? []).length]);
  assert.deepEqual(shape('en'), shape('fr'));
});

// A source with two pages; `page` replaces the second one.
function sourceRoot(second) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-manual-'));
  fs.mkdirSync(path.join(folder, 'docs/manual'), { recursive: true });
  fs.mkdirSync(path.join(folder, 'frontend/screenshots'), { recursive: true });
  fs.writeFileSync(path.join(folder, 'frontend/screenshots/04_interface.png'), 'png');
  const pages = [
    '<section data-page="2" data-group="start" data-title="1. Installation"><p>a</p></section>',
    '<section data-page="3" data-group="modes" data-title="4. Live"><p>b</p></section>',
    second,
    '<section data-page="5" data-group="features" data-title="7. Classement"><p>c</p></section>',
  ];
  fs.writeFileSync(path.join(folder, 'docs/manual/fr.html'), pages.join('\n'));
  return folder;
}

const REFUSED = [
  ['a script', '<script>alert(1)</script>', /script/],
  ['a handler', '<p onclick="x()">b</p>', /on\[a-z\]/],
  ['a style of its own', '<p style="color:red">b</p>', /style/],
  ['an outside image', '<img src="https://example.com/a.png" alt="">', /is not a screenshot/],
  ['an outside link', '<a href="https://example.com/">b</a>', /is not a screenshot/],
  ['a climb out of the folder', '<img src="screenshots/../x.png" alt="">', /is not a screenshot/],
  ['a missing screenshot', '<img src="screenshots/99_none.png" alt="">', /does not exist/],
];

test('a page the manuals must not carry is refused', () => {
  const good = sourceRoot('<section data-page="4" data-group="modes" data-title="5. Replay"><img src="screenshots/04_interface.png" alt=""><a href="#p2">2</a></section>');
  assert.equal(readPages(good, 'fr').length, 4);
  for (const [what, body, message] of REFUSED) {
    const folder = sourceRoot(`<section data-page="4" data-group="modes" data-title="5. Replay">${body}</section>`);
    assert.throws(() => readPages(folder, 'fr'), message, what);
  }
});

test('pages out of order or groups apart are refused', () => {
  const cases = [
    ['a number skipped', '<section data-page="6" data-group="modes" data-title="x"></section>', /out of order/],
    ['a "b" page after a "b" page', '<section data-page="3b" data-group="modes" data-title="x"></section><section data-page="3b" data-group="modes" data-title="y"></section>', /out of order/],
    ['a group met twice', '<section data-page="4" data-group="start" data-title="x"></section>', /groups/],
    ['an unknown group', '<section data-page="4" data-group="other" data-title="x"></section>', /unknown group/],
  ];
  for (const [what, second, message] of cases) assert.throws(() => readPages(sourceRoot(second), 'fr'), message, what);
  assert.deepEqual(readPages(sourceRoot('<section data-page="3b" data-group="modes" data-title="4b. FSBK"></section><section data-page="4" data-group="modes" data-title="5"></section>'), 'fr').map((p) => p.number), ['2', '3', '3b', '4', '5']);
});
