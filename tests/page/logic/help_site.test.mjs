// The help site's generator: the same sources give the same bytes; each language has
// every chapter, its search index in the documented form, its sitemap and its 404 page;
// the Markdown renderer escapes whatever it does not write itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { buildHelpSite } from '../../../tools/help_site/site.mjs';
import { renderMarkdown, slug } from '../../../tools/help_site/markdown.mjs';
import { HELP_CHAPTERS } from '../../../frontend/src/logic/help_chapters.js';

const DEPLOYMENT = { makerHost: 'vantor.marlune.example', supportAddress: 'support@vantor.marlune.example', releaseDate: '2026-10-20' };

function digestOf(folder) {
  const hash = crypto.createHash('sha256');
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const file = path.join(dir, name);
      if (fs.statSync(file).isDirectory()) walk(file);
      else hash.update(`${path.relative(folder, file)}\0`).update(fs.readFileSync(file));
    }
  };
  walk(folder);
  return hash.digest('hex');
}

test('built twice, the site is the same bytes', () => {
  const [a, b] = [0, 1].map(() => fs.mkdtempSync(path.join(os.tmpdir(), 'qv-help-')));
  try {
    buildHelpSite({ root: process.cwd(), out: a, deployment: DEPLOYMENT });
    buildHelpSite({ root: process.cwd(), out: b, deployment: DEPLOYMENT });
    assert.equal(digestOf(a), digestOf(b));

    for (const lang of ['fr', 'en']) {
      const folder = path.join(a, 'docs', lang);
      for (const chapter of HELP_CHAPTERS) {
        const page = fs.readFileSync(path.join(folder, chapter.file[lang]), 'utf8');
        const title = chapter.file[lang] === 'index.html' ? 'Qiro Vantor 4.1.0 — Documentation' : `${chapter.short[lang]} - Qiro Vantor 4.1.0 — Documentation`;
        assert.ok(page.includes(`<title>${title.replace(/&/g, '&amp;')}</title>`), `${lang} ${chapter.file[lang]}`);
        assert.ok(page.includes(`<html lang="${lang}"`));
      }
      const index = JSON.parse(fs.readFileSync(path.join(folder, 'search/search_index.json'), 'utf8'));
      assert.deepEqual(index.config, { lang: [lang], separator: '[\\s\\-]+', pipeline: ['stopWordFilter'], fields: { title: { boost: 1000 }, text: { boost: 1 }, tags: { boost: 1000000 } } });
      const pages = index.docs.filter((doc) => !doc.location.includes('#'));
      assert.deepEqual(pages.map((doc) => doc.location), HELP_CHAPTERS.map((chapter) => chapter.file[lang]));
      assert.ok(pages.every((doc) => doc.text === ''));
      assert.equal(fs.readFileSync(path.join(folder, 'search/search_index.js'), 'utf8'), `var __index = ${JSON.stringify(index)}`);
      const sitemap = fs.readFileSync(path.join(folder, 'sitemap.xml'), 'utf8');
      assert.equal((sitemap.match(/<url>/g) ?? []).length, HELP_CHAPTERS.length);
      assert.equal(zlib.gunzipSync(fs.readFileSync(path.join(folder, 'sitemap.xml.gz'))).toString('utf8'), sitemap);
      const missing = fs.readFileSync(path.join(folder, '404.html'), 'utf8');
      assert.ok(missing.includes('<h1>404 - Not found</h1>'));
      // Its addresses start at the online site's root, never beside the page.
      for (const [, address] of missing.matchAll(/(?:href|src)="([^"]+)"/g)) {
        assert.match(address, /^(\/docs\/(fr|en)\/|https:|mailto:)/, address);
      }
      for (const file of ['stylesheets/extra.css', 'assets/changelog.js', 'assets/changelog.css', 'assets/logo.png', 'assets/images/favicon.png',
        'assets/javascripts/lunr/lunr.min.js', 'assets/javascripts/lunr/min/lunr.fr.min.js', 'assets/javascripts/lunr/min/lunr.stemmer.support.min.js',
        'assets/javascripts/lunr/min/lunr.multi.min.js', 'assets/javascripts/lunr/tinyseg.js', 'assets/javascripts/lunr/wordcut.js',
        'assets/glightbox/glightbox.min.js', 'assets/glightbox/glightbox.min.css', 'assets/javascripts/search_worker.js']) {
        assert.ok(fs.existsSync(path.join(folder, file)), `${lang} ${file}`);
      }
    }
  } finally {
    fs.rmSync(a, { recursive: true, force: true });
    fs.rmSync(b, { recursive: true, force: true });
  }
});

test('the pinned libraries are the ones the site ships', () => {
  const pkg = JSON.parse(fs.readFileSync('package.json', 'utf8'));
  assert.equal(pkg.dependencies.lunr, '2.3.9');
  assert.equal(pkg.dependencies.glightbox, '3.3.1');
  assert.match(pkg.dependencies['lunr-languages'], /^\d+\.\d+\.\d+$/);
  assert.equal(JSON.parse(fs.readFileSync('node_modules/lunr/package.json', 'utf8')).version, '2.3.9');
  assert.equal(JSON.parse(fs.readFileSync('node_modules/glightbox/package.json', 'utf8')).version, '3.3.1');
});

test('the renderer escapes what it does not write, and names sections as the anchors the index uses', () => {
  const page = renderMarkdown('# Titre\n\nTexte <img src=x onerror=alert(1)> & **gras**\n\n## Calcul de la marge\n\n- un `<b>`\n- [lien](https://example.org/?a=1&b="2")\n\n## Calcul de la marge\n');
  assert.equal(page.title, 'Titre');
  assert.ok(!page.html.includes('<img src=x'));
  assert.ok(page.html.includes('&lt;img src=x onerror=alert(1)&gt; &amp; <strong>gras</strong>'));
  assert.ok(page.html.includes('href="https://example.org/?a=1&amp;b=&quot;2&quot;"'));
  assert.deepEqual(page.sections.map((section) => section.id), ['calcul-de-la-marge', 'calcul-de-la-marge_1']);
  assert.equal(slug("3. Présentation de l'interface"), '3-presentation-de-l-interface');
});
