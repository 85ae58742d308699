import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { ID_LABELS, PAGE_TEXTS } from '../../../frontend/src/language/texts.js';
import { launchBrowser, openPage, startServer } from '../support/browser.mjs';
import { enforcePolicy } from '../support/policy.mjs';

let server;
let browser;
let url;
before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  await enforcePolicy(browser.context);
  url = `${server.origin}/ewc_dashboard.html`;
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Texts that follow the language through a listener are written in the next frame, so a
// click is read once two frames have passed.
const click = (page, id) => page.evaluate((button) => {
  document.getElementById(button).click();
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
}, id);

// The keyed texts of the page as served, before any script touched them.
function servedTexts() {
  return fetch('ewc_dashboard.html').then((answer) => answer.text()).then((html) => {
    const doc = new DOMParser().parseFromString(html, 'text/html');
    return {
      text: [...doc.querySelectorAll('[data-i18n]')].map((node) => [node.dataset.i18n, node.textContent]),
      title: [...doc.querySelectorAll('[data-i18n-title]')].map((node) => node.dataset.i18nTitle),
      jr: [...doc.querySelectorAll('[data-jrkey]')].map((node) => node.dataset.jrkey),
      ph: [...doc.querySelectorAll('[data-ph]')].map((node) => [node.dataset.ph, node.getAttribute('placeholder')]),
      ids: [...doc.querySelectorAll('[id]')].map((node) => [node.id, node.textContent]),
    };
  });
}

// Every text a person can read or hover: text nodes, titles and placeholders.
function readableTexts() {
  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) {
    const { parentElement } = walker.currentNode;
    if (!parentElement.closest('script, style') && walker.currentNode.data.trim()) texts.push(walker.currentNode.data);
  }
  for (const node of document.querySelectorAll('[title], [placeholder]')) {
    if (node.title) texts.push(node.title);
    if (node.placeholder) texts.push(node.placeholder);
  }
  return texts;
}

test('every key the page names has a text in both languages, and the French table is the page\'s own text', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const served = await opened.page.evaluate(servedTexts);
  const keys = new Set([...served.text.map(([key]) => key), ...served.title, ...served.jr]);
  assert.equal(keys.size, 126 + 2 + 3);
  for (const key of keys) {
    assert.ok(PAGE_TEXTS.fr[key], `${key} in French`);
    assert.ok(PAGE_TEXTS.en[key], `${key} in English`);
  }
  for (const [key, text] of served.text) assert.equal(text, PAGE_TEXTS.fr[key], key);
  // Each placeholder holds its own French text, which a key of the table carries.
  assert.deepEqual(served.ph, ['tower_ph_driver', 'tower_ph_team', 'mt_ph_search', 'cmd_search', 'set_ph_api_key']
    .map((key) => [PAGE_TEXTS.fr[key], PAGE_TEXTS.fr[key]]));
  const servedIds = new Map(served.ids);
  for (const [id, key] of Object.entries(ID_LABELS)) assert.equal(servedIds.get(id), PAGE_TEXTS.fr[key], id);
  assert.deepEqual(await opened.finish(), []);
});

test('English rewrites every keyed text, tooltip and placeholder, and French restores the page exactly', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const before = await page.evaluate(readableTexts);
  await click(page, 'welLangEn');
  const english = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    text: [...document.querySelectorAll('[data-i18n]')].map((node) => [node.dataset.i18n, node.textContent]),
    title: [...document.querySelectorAll('[data-i18n-title]')].map((node) => [node.dataset.i18nTitle, node.title]),
    placeholder: document.getElementById('cmdPaletteInput').placeholder,
    placeholders: [...document.querySelectorAll('[data-ph]')].map((node) => node.placeholder),
    cancels: [...document.querySelectorAll('[data-i18n="set_cancel"]')].map((node) => node.textContent),
    ids: [...document.querySelectorAll('#fuelTitle, #settingsLogoLbl, #settingsLogoName, #tutoNextBtn, #eulaAcceptBtn')].map((node) => node.textContent),
    on: [...document.querySelectorAll('#welLangFr.on, #welLangEn.on, #langFrBtn.on, #langEnBtn.on')].map((node) => node.id),
  }));
  assert.equal(english.lang, 'en');
  for (const [key, text] of english.text) assert.equal(text, PAGE_TEXTS.en[key], key);
  for (const [key, title] of english.title) assert.equal(title, PAGE_TEXTS.en[key], key);
  assert.equal(english.placeholder, PAGE_TEXTS.en.cmd_search);
  assert.deepEqual(english.placeholders, ['tower_ph_driver', 'tower_ph_team', 'mt_ph_search', 'cmd_search', 'set_ph_api_key']
    .map((key) => PAGE_TEXTS.en[key]));
  assert.deepEqual(english.cancels, ['Cancel', 'Cancel']);
  assert.deepEqual(english.ids, ['Fuel', 'Custom logo', 'No file chosen', 'Next →', 'Accept and continue']);
  assert.deepEqual(english.on, ['welLangEn', 'langEnBtn']);
  assert.equal(await page.textContent('[data-i18n="dw_arrange"]'), '⊞ Arrange');

  await click(page, 'langFrBtn');
  const after = await page.evaluate(readableTexts);
  // The French tooltips are new (the markup has none); everything else is as served.
  const tooltips = [PAGE_TEXTS.fr.tip_sc, PAGE_TEXTS.fr.tip_undercut];
  assert.deepEqual(after.filter((text) => !tooltips.includes(text)), before.filter((text) => !tooltips.includes(text)));
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'fr');
  assert.deepEqual(await opened.finish(), []);
});

test('no text key ever shows in place of a text, in either language', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const keys = new Set(Object.keys(PAGE_TEXTS.fr));
  const keyLike = (text) => keys.has(text.trim()) || /^[a-z]+_[a-z0-9_]+$/.test(text.trim());
  for (const language of ['fr', 'en']) {
    await click(page, language === 'fr' ? 'welLangFr' : 'welLangEn');
    const shown = await page.evaluate(readableTexts);
    assert.deepEqual(shown.filter(keyLike), [], language);
  }
  assert.deepEqual(await opened.finish(), []);
});

test('French comes first, and the chosen language survives a reload', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  const state = () => page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.querySelector('[data-i18n="wel_sec_race"]').textContent,
    on: [...document.querySelectorAll('#welLangFr.on, #welLangEn.on')].map((node) => node.id),
  }));
  assert.deepEqual(await state(), { lang: 'fr', title: 'Suivre une course', on: ['welLangFr'] });
  await click(page, 'welLangEn');
  await page.reload();
  assert.deepEqual(await state(), { lang: 'en', title: 'Follow a race', on: ['welLangEn'] });
  await click(page, 'welLangFr');
  await page.reload();
  assert.deepEqual(await state(), { lang: 'fr', title: 'Suivre une course', on: ['welLangFr'] });
  assert.deepEqual(await opened.finish(), []);
});

test('screenshots of the welcome screen and the race workspace in both themes and both languages', async () => {
  const opened = await openPage(browser, url, { freshStorage: true });
  const { page } = opened;
  // The comparison station carries "↔", which neither font family holds.
  await page.evaluate(() => { document.getElementById('welCompareCard').hidden = false; });
  for (const [theme, button] of [['dark', 'themeDarkBtn'], ['light', 'themeLightBtn']]) {
    await click(page, button);
    for (const language of ['fr', 'en']) {
      await click(page, language === 'fr' ? 'welLangFr' : 'welLangEn');
      await page.evaluate(() => document.body.classList.add('wel-home'));
      await opened.screenshot(`look-welcome-${theme}-${language}`);
      await page.evaluate(() => {
        document.body.classList.remove('wel-home');
        document.getElementById('raceProgress').classList.add('on');
        document.getElementById('raceProgressFill').style.width = '62%';
      });
      await opened.screenshot(`look-race-${theme}-${language}`);
    }
  }
  assert.deepEqual(await opened.finish(), []);
});
