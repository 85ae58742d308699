// The help in the real program: F1 opens it in a documentation window of its own (the
// application's page stays), a page with no command channel; there the search worker
// fetches its index and finds a heading, links navigate and screenshots open in the
// image viewer, all on our own scheme; a second F1 replaces the window.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { until } from './support/program.mjs';
import { startSession } from './support/webdriver.mjs';

let session;
let mainHandle;
before(async () => {
  session = await startSession();
  mainHandle = await session.currentWindow();
});
after(async () => {
  await session?.close();
});

const otherHandles = async () => (await session.windowHandles()).filter((handle) => handle !== mainHandle);

test('F1 opens the help beside the page, without a channel; search, links and the image viewer work there', async () => {
  const start = await session.execute('return location.href');
  await session.execute('window._helpKey()');
  const [handle] = await until(async () => {
    const handles = await otherHandles();
    return handles.length ? handles : null;
  }, 'the documentation window');
  assert.equal(await session.execute('return location.href'), start, 'the application page stays');
  await session.switchToWindow(handle);
  try {
    await until(() => session.execute('return document.readyState === "complete" && location.pathname.startsWith("/docs/fr/")'), 'the help page');
    assert.match(await session.execute('return location.href'), /^qiro:\/\/localhost\/docs\/fr\/11-8-les-vues-onglets-d-analyse\.html$/);
    assert.equal(await session.execute('return typeof window.__QV_NATIVE__'), 'undefined', 'no command channel in the help');
    const results = await session.executeAsync(`const done = arguments[arguments.length - 1];
      window.__qvHelpSearch('marge').then((found) => done(found.map((r) => r.location)), (error) => done(String(error)));`);
    assert.ok(Array.isArray(results) && results.includes('14-11-calculateur-d-undercut.html#calcul-de-la-marge'), JSON.stringify(results));

    await session.execute(`[...document.querySelectorAll('.qv-tabs a')].find((a) => a.textContent === 'Stratégie').click()`);
    await until(() => session.execute('return document.readyState === "complete" && location.pathname.endsWith("/14-11-calculateur-d-undercut.html")'), 'the strategy chapter');
    await session.execute("document.querySelector('.qv-content figure img').click()");
    await until(() => session.execute("return !!document.querySelector('.glightbox-container .gslide.current img')"), 'the image viewer');
    assert.match(await session.execute("return document.querySelector('.glightbox-container .gslide.current img').src"), /^qiro:\/\/localhost\/docs\/fr\/img\/13_undercut\.webp$/);
    await session.screenshot('e2e-help-window');
  } finally {
    await session.switchToWindow(mainHandle);
  }
  // A second F1 replaces the window: one documentation window at a time.
  await session.execute('window._helpKey()');
  await until(async () => {
    const handles = await otherHandles();
    return handles.length === 1 && handles[0] !== handle;
  }, 'the documentation window replaced');
});

test('"Manuel utilisateur" opens the printable manual of the interface\'s language in the documentation window, whole', async () => {
  for (const [lang, file] of [['fr', 'manuel_utilisateur.html'], ['en', 'manuel_en.html']]) {
    if (lang === 'en') await session.execute("document.getElementById('welLangEn').click()");
    const before = new Set(await otherHandles());
    await session.execute("document.getElementById('manualBtn').click()");
    const [handle] = await until(async () => {
      const handles = (await otherHandles()).filter((h) => !before.has(h));
      return handles.length ? handles : null;
    }, `the ${lang} manual's window`);
    await session.switchToWindow(handle);
    try {
      await until(() => session.execute('return document.readyState === "complete" && location.pathname.startsWith("/manuel")'), 'the manual');
      assert.equal(await session.execute('return location.href'), `qiro://localhost/${file}`);
      assert.equal(await session.execute('return typeof window.__QV_NATIVE__'), 'undefined', 'no command channel in the manual');
      const facts = await session.executeAsync(`const done = arguments[arguments.length - 1];
        Promise.all([...document.images].map((image) => image.decode().then(() => image.naturalWidth > 0, () => false)))
          .then((loaded) => done({ lang: document.documentElement.lang, pages: document.querySelectorAll('.page').length, loaded }));`);
      assert.equal(facts.lang, lang);
      assert.equal(facts.pages, 21);
      assert.ok(facts.loaded.length >= 4 && facts.loaded.every(Boolean), JSON.stringify(facts.loaded));
      if (lang === 'fr') await session.screenshot('e2e-manual-window');
    } finally {
      await session.switchToWindow(mainHandle);
    }
  }
});
