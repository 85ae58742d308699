// The printable user manuals as the program serves them (its own asset table and policy):
// each loads with every request answered and no violation, holds no script and reaches
// nothing but its screenshots, prints on A4 one sheet per page, and carries its cover's
// table of contents and a footer with the version and the page's number on every page.
// The ⋯ menu's "Manuel utilisateur" opens the manual of the interface's language.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { buildDir, openPage, outputDir, startServer } from '../support/browser.mjs';
import { useDashboard } from '../support/dashboard.mjs';
import { HELP_MANUALS } from '../../../frontend/src/logic/help_chapters.js';
import { HELP_VERSION } from '../../../frontend/src/logic/help_version.js';

const suite = useDashboard();
let server;
before(async () => {
  server = await startServer(path.join(buildDir, 'web'));
});
after(async () => {
  await server?.close();
});

const MANUALS = [
  ['fr', `Qiro Vantor Dashboard · Manuel utilisateur · Qiro Vantor v${HELP_VERSION}`, ['Démarrage', 'Modes de données', 'Fonctionnalités']],
  ['en', `Qiro Vantor Dashboard · User Manual v${HELP_VERSION}`, ['Getting Started', 'Data Modes', 'Features']],
];
// The pages' numbers, cover first: 2 to 20, with the national series' page after 7.
const NUMBERS = ['1', '2', '3', '4', '5', '6', '7', '7b', ...Array.from({ length: 13 }, (_, i) => String(i + 8))];

// Opens a manual and gathers every request's outcome while it loads.
async function openManual(lang) {
  const page = await suite.browser.context.newPage();
  const failed = [];
  const requested = [];
  page.on('requestfailed', (request) => failed.push(`${request.url()} ${request.failure()?.errorText}`));
  page.on('response', (response) => {
    requested.push(response.url());
    if (response.status() >= 400) failed.push(`${response.url()} ${response.status()}`);
  });
  page.on('pageerror', (error) => failed.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.location().url.endsWith('/favicon.ico')) failed.push(`console: ${message.text()}`);
  });
  await page.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (event) => window.__violations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  await page.goto(`${server.origin}/${HELP_MANUALS[lang].file}`);
  await page.waitForLoadState('load');
  return { page, failed, requested };
}

test('each manual loads from the asset table, whole, with nothing outside it but its screenshots', async () => {
  for (const [lang] of MANUALS) {
    const { page, failed, requested } = await openManual(lang);
    const facts = await page.evaluate(async () => ({
      title: document.title,
      lang: document.documentElement.lang,
      scripts: document.scripts.length,
      handlers: [...document.querySelectorAll('*')].flatMap((node) => [...node.attributes].filter((a) => a.name.startsWith('on')).map((a) => a.name)),
      links: [...document.querySelectorAll('[href]')].map((node) => node.getAttribute('href')),
      images: await Promise.all([...document.images].map(async (image) => ({
        src: image.getAttribute('src'),
        loaded: await image.decode().then(() => image.naturalWidth > 0, () => false),
      }))),
      violations: window.__violations,
    }));
    assert.equal(facts.title, HELP_MANUALS[lang].title);
    assert.equal(facts.lang, lang);
    assert.equal(facts.scripts, 0);
    assert.deepEqual(facts.handlers, []);
    assert.deepEqual(facts.violations, []);
    assert.deepEqual(failed, [], lang);
    for (const href of facts.links) assert.match(href, /^#p[0-9]+b?$/, `${lang}: ${href}`);
    assert.ok(facts.images.length >= 4, `${lang}: ${facts.images.length} screenshots`);
    for (const image of facts.images) {
      assert.match(image.src, /^screenshots\/[a-z0-9_]+\.png$/);
      assert.ok(image.loaded, `${lang}: ${image.src}`);
    }
    const outside = requested.filter((url) => !url.startsWith(`${server.origin}/screenshots/`) && url !== `${server.origin}/${HELP_MANUALS[lang].file}`);
    assert.deepEqual(outside, [], `${lang}: requests beside the document and its screenshots`);
    await page.close();
  }
});

test('each manual has its cover\'s contents in three groups and the footer with its number on every page', async () => {
  for (const [lang, footer, groups] of MANUALS) {
    const { page } = await openManual(lang);
    const facts = await page.evaluate(() => ({
      pages: [...document.querySelectorAll('body > .page')].map((node) => ({
        id: node.id,
        title: node.querySelector('.band h1')?.textContent,
        footer: node.lastElementChild.classList.contains('foot') ? node.lastElementChild.firstElementChild.textContent : null,
        number: node.lastElementChild.querySelector('.pno')?.textContent,
      })),
      groups: [...document.querySelectorAll('.cover .toc h2')].map((node) => node.textContent),
      entries: [...document.querySelectorAll('.cover .toc li')].map((item) => ({
        title: item.querySelector('a').textContent,
        target: item.querySelector('a').getAttribute('href'),
        number: item.querySelector('.num').textContent,
      })),
      cover: document.querySelector('.cover').textContent,
    }));
    assert.deepEqual(facts.pages.map((p) => p.number), NUMBERS.map((n) => `P.${n}`));
    for (const p of facts.pages) assert.equal(p.footer, footer, `${lang} ${p.id}`);
    assert.deepEqual(facts.groups, groups);
    // Every page but the cover is in the contents, under its own number and title.
    assert.deepEqual(facts.entries.map((entry) => entry.number), NUMBERS.slice(1).map((n) => `P.${n}`));
    for (const entry of facts.entries) {
      const target = facts.pages.find((p) => `#${p.id}` === entry.target);
      assert.ok(target, `${lang}: ${entry.target}`);
      assert.equal(target.title, entry.title);
      assert.equal(target.number, entry.number);
    }
    assert.match(facts.cover, new RegExp(`Version ${HELP_VERSION.replaceAll('.', '\\.')} · EWC · Endurance World Championship`));
    await page.close();
  }
});

test('each manual prints on A4, one sheet per page, with its colours', async () => {
  for (const [lang] of MANUALS) {
    const { page } = await openManual(lang);
    await page.emulateMedia({ media: 'print' });
    const layout = await page.evaluate(() => {
      const pages = [...document.querySelectorAll('.page')];
      const style = getComputedStyle(pages[0]);
      return {
        count: pages.length,
        overflowing: pages.filter((node) => node.scrollHeight > node.clientHeight + 1).map((node) => node.id),
        width: pages[0].getBoundingClientRect().width,
        breakAfter: [style.breakAfter, getComputedStyle(pages.at(-1)).breakAfter],
        exact: getComputedStyle(document.body).printColorAdjust,
      };
    });
    assert.deepEqual(layout.overflowing, [], `${lang}: pages whose content runs past their sheet`);
    assert.ok(Math.abs(layout.width - 793.7) < 1, `${lang}: ${layout.width} px wide (210 mm)`);
    assert.deepEqual(layout.breakAfter, ['page', 'auto']);
    assert.equal(layout.exact, 'exact');
    // The page's own @page rule (no margin given here) decides the sheet.
    const pdf = await page.pdf({ preferCSSPageSize: true, printBackground: true });
    fs.mkdirSync(outputDir, { recursive: true });
    fs.writeFileSync(path.join(outputDir, `manual-${lang}.pdf`), pdf);
    const text = pdf.toString('latin1');
    const sheets = text.match(/\/Type\s*\/Page(?![a-z])/g) ?? [];
    assert.equal(sheets.length, layout.count, `${lang}: sheets printed`);
    const boxes = [...text.matchAll(/\/MediaBox\s*\[\s*0 0 ([0-9.]+) ([0-9.]+)\s*\]/g)];
    assert.ok(boxes.length > 0);
    for (const [, width, height] of boxes) {
      assert.ok(Math.abs(Number(width) - 595.3) < 1 && Math.abs(Number(height) - 841.9) < 1, `${lang}: sheet ${width} × ${height} pt`);
    }
    await page.close();
  }
});

test('"Manuel utilisateur" opens the manual of the interface\'s language in the documentation window', async () => {
  const answers = {
    'plugin:window|get_all_windows': { value: ['main'] },
    'plugin:webview|create_webview_window': { value: { label: 'w_doc' } },
    'plugin:window|destroy': { value: null },
  };
  const opened = await openPage(suite.browser, suite.site.url, { answers, freshStorage: true });
  const { page } = opened;
  const start = page.url();
  const windows = async (count) => {
    await page.waitForFunction((n) => window.__qvFake.calls.filter((call) => call.name === 'plugin:webview|create_webview_window').length === n, count);
    return (await opened.calls()).filter((call) => call.name === 'plugin:webview|create_webview_window').map((call) => call.args.options);
  };
  await page.evaluate(() => document.getElementById('manualBtn').click());
  await windows(1);
  await page.evaluate(() => document.getElementById('welLangEn').click());
  await page.evaluate(() => document.getElementById('manualBtn').click());
  const options = await windows(2);
  assert.deepEqual(options.map(({ url, title }) => [url, title]), [
    ['/manuel_utilisateur.html', "Qiro Vantor — Manuel d'utilisation"],
    ['/manuel_en.html', 'Qiro Vantor — User Manual'],
  ]);
  for (const option of options) assert.match(option.label, /^w_doc[a-z0-9]+$/);
  assert.equal(page.url(), start, 'the application page stays');
  assert.deepEqual(await opened.finish(), []);
});
