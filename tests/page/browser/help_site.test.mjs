// The help site as the program serves it (its own asset table and policy): every page of
// both languages loads without a policy violation or an error, every internal link and
// image resolves, external links point out of the site, the search finds a heading in
// French and in English, and the version cards filter and open as documented.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { buildDir, launchBrowser, openPage, startServer } from '../support/browser.mjs';
import { HELP_CHAPTERS } from '../../../frontend/src/logic/help_chapters.js';

let server;
let browser;
before(async () => {
  server = await startServer(path.join(buildDir, 'web'));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The screenshots load lazily: each is asked for now and decoded, wherever it sits.
const pageFacts = (page) => page.evaluate(async () => ({
  links: [...document.querySelectorAll('a[href]')].map((a) => a.href),
  images: await Promise.all([...document.images].map(async (image) => {
    image.loading = 'eager';
    const loaded = await image.decode().then(() => image.naturalWidth > 0, () => false);
    return { src: image.src, loaded };
  })),
  styles: [...document.styleSheets].map((sheet) => sheet.href).filter(Boolean),
  scripts: [...document.scripts].map((script) => script.src).filter(Boolean),
  hasChannel: typeof window.__QV_NATIVE__,
}));

test('every page of both sites loads under the program\'s policy, and every internal link and image resolves', async () => {
  const internal = new Set();
  const external = new Set();
  for (const lang of ['fr', 'en']) {
    for (const file of [...HELP_CHAPTERS.map((chapter) => chapter.file[lang])]) {
      const opened = await openPage(browser, `${server.origin}/docs/${lang}/${file}`, { bridge: false });
      await opened.page.waitForLoadState('load');
      const facts = await pageFacts(opened.page);
      assert.equal(facts.hasChannel, 'undefined');
      for (const image of facts.images) assert.ok(image.loaded, `${file}: ${image.src}`);
      for (const link of [...facts.links, ...facts.styles, ...facts.scripts]) {
        const url = new URL(link);
        if (url.origin === server.origin) internal.add(url.href.split('#')[0]);
        else external.add(url.href);
      }
      if (file === 'index.html') await opened.screenshot(`help-${lang}-home`);
      assert.deepEqual(await opened.finish(), [], `${lang}/${file}`);
    }
  }
  for (const address of internal) {
    const response = await fetch(address);
    assert.equal(response.status, 200, address);
  }
  assert.ok(internal.size > 60, `${internal.size} internal addresses`);
  for (const address of external) assert.match(address, /^(https:\/\/|mailto:)/, address);
});

const SEARCHES = [
  ['fr', 'marge', '14-11-calculateur-d-undercut.html#calcul-de-la-marge'],
  ['fr', 'raccourcis', '04-3-presentation-de-l-interface.html#raccourcis-clavier'],
  ['en', 'margin', '14-11-undercut-calculator.html#computing-the-margin'],
  ['en', 'shortcuts', '04-3-interface-overview.html#keyboard-shortcuts'],
];

test('the search worker builds its index from the site and finds a heading in French and in English', async () => {
  for (const [lang, query, expected] of SEARCHES) {
    const opened = await openPage(browser, `${server.origin}/docs/${lang}/index.html`, { bridge: false });
    const results = await opened.page.evaluate((text) => window.__qvHelpSearch(text), query);
    assert.ok(results.slice(0, 3).some((result) => result.location === expected), `${lang} ${query}: ${JSON.stringify(results.map((r) => r.location))}`);
    // The field shows what the worker found, in the page's language.
    await opened.page.fill('#qv-search-input', query);
    await opened.page.waitForSelector('#qv-search-results a');
    const head = await opened.page.textContent('.qv-results-head');
    assert.match(head, lang === 'fr' ? /documents? trouvés?/ : /matching documents?/);
    if (query === 'marge') await opened.screenshot('help-fr-search');
    assert.deepEqual(await opened.finish(), []);
  }
});

// A version history with several generations and a range.
const HISTORY = `## Historique
::: qiro-changelog
### v4.1.0 — Aide intégrée
*2026-10-20*
| Type | Changement |
|---|---|
| ✨ Nouveau | Aide |
### v3.9.3 → v3.9.4 — Correctifs groupés
*2026-06-01*
Réglage du carburant.
### v3.8.0 — Alertes
Les alertes sonores.
### v2.0.0 — Refonte
Nouveau format de fichier.
`;

test('the version cards group by generation, filter, search, expand and open at an anchor; a second run changes nothing', async () => {
  const { renderMarkdown } = await import('../../../tools/help_site/markdown.mjs');
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-cards-'));
  const cards = await startServer((() => {
    fs.mkdirSync(path.join(root, 'docs/fr/assets'), { recursive: true });
    for (const name of ['changelog.js', 'changelog.css']) fs.copyFileSync(path.join('tools/help_site/theme', name), path.join(root, 'docs/fr/assets', name));
    fs.writeFileSync(path.join(root, 'docs/fr/cards.html'), `<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>cards</title>
<link rel="stylesheet" href="assets/changelog.css"></head><body><main class="qv-content">${renderMarkdown(`# Versions\n${HISTORY}`).html}</main>
<script src="assets/changelog.js"></script></body></html>`);
    return root;
  })());
  try {
    const opened = await openPage(browser, `${cards.origin}/docs/fr/cards.html`, { bridge: false });
    const { page } = opened;
    const state = () => page.evaluate(() => ({
      cards: [...document.querySelectorAll('.qiro-v')].map((card) => [card.dataset.version, card.open, !card.hidden]),
      heads: [...document.querySelectorAll('.qiro-gen')].map((head) => [head.textContent, !head.hidden]),
      badge: document.querySelector('.qiro-v-badge')?.textContent,
      empty: !document.querySelector('.qiro-v-empty').hidden,
    }));
    assert.deepEqual(await state(), {
      cards: [['4.1.0', true, true], ['3.9.4', false, true], ['3.8.0', false, true], ['2.0.0', false, true]],
      heads: [['Versions 4.x', true], ['Versions 3.x', true], ['Versions 2.x', true]],
      badge: 'Version actuelle', empty: false,
    });
    assert.equal(await page.evaluate(() => document.querySelector('[data-version="3.9.4"] .qiro-v-title').textContent), 'Correctifs groupés');
    assert.equal(await page.evaluate(() => document.querySelector('[data-version="3.9.4"] .qiro-v-date').textContent), '2026-06-01');
    await page.evaluate(() => window.__qvChangelog());
    assert.equal(await page.evaluate(() => document.querySelectorAll('.qiro-v').length), 4, 'built once');

    await page.click('.qiro-v-filters button[data-generation="3"]');
    assert.deepEqual((await state()).cards.map(([version, , shown]) => [version, shown]), [['4.1.0', false], ['3.9.4', true], ['3.8.0', true], ['2.0.0', false]]);
    assert.deepEqual((await state()).heads.map(([, shown]) => shown), [false, true, false]);
    await page.click('.qiro-v-filters button[data-generation="all"]');
    await page.fill('.qiro-v-search', '3.9');
    assert.deepEqual((await state()).cards, [['4.1.0', true, false], ['3.9.4', true, true], ['3.8.0', false, false], ['2.0.0', false, false]]);
    await page.fill('.qiro-v-search', 'introuvable');
    assert.equal((await state()).empty, true);
    await page.fill('.qiro-v-search', '');
    await page.click('.qiro-v-toggle');
    assert.ok((await state()).cards.every(([, open]) => open));
    assert.equal(await page.textContent('.qiro-v-toggle'), 'Tout replier');
    await page.click('.qiro-v-toggle');
    assert.ok((await state()).cards.every(([, open]) => !open));

    const anchor = await page.evaluate(() => document.querySelector('[data-version="3.8.0"]').id);
    await page.goto(`${cards.origin}/docs/fr/cards.html#${anchor}`);
    await page.waitForFunction((id) => document.getElementById(id)?.open === true, anchor);
    await opened.screenshot('help-version-cards');
    assert.deepEqual(await opened.finish(), []);
  } finally {
    await cards.close();
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('a screenshot opens in the image viewer and closes with Escape', async () => {
  const opened = await openPage(browser, `${server.origin}/docs/en/14-11-undercut-calculator.html`, { bridge: false });
  const { page } = opened;
  await page.click('.qv-content figure img');
  await page.waitForSelector('.glightbox-container .gslide.current img');
  assert.match(await page.getAttribute('.glightbox-container .gslide.current img', 'src'), /img\/13_undercut\.webp$/);
  await opened.screenshot('help-lightbox');
  await page.keyboard.press('Escape');
  await page.waitForSelector('.glightbox-container', { state: 'detached' });
  assert.deepEqual(await opened.finish(), []);
});
