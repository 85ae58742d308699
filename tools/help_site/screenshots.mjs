// Takes the help's and the manuals' screenshots of our own page, as the page tests open
// it (the page's real modules, the demonstration race as a live session): PNG into
// frontend/screenshots/ and WebP into docs/help/img/. Run by hand when the page changes
// (node tools/help_site/screenshots.mjs [name…], after a build: the names given, else all);
// the build only copies them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { demonstrationSession } from '../race_fixtures/index.mjs';
import { launchBrowser } from '../../tests/page/support/browser.mjs';
import { startDashboard } from '../../tests/page/support/dashboard.mjs';

const PNG_FOLDER = path.resolve('frontend/screenshots');
const WEBP_FOLDER = path.resolve('docs/help/img');

const DEMO = demonstrationSession();
function liveAt(seconds) {
  const keep = DEMO.cols.race.map((race, k) => (race === null ? DEMO.cols.lap[k] === 0 : race <= seconds));
  const cols = Object.fromEntries(Object.entries(DEMO.cols).map(([key, column]) => [key, column.filter((_, k) => keep[k])]));
  return { ...DEMO, race: { ...DEMO.race, flag: 'GREEN', remaining: '04:00:00', elapsed: '04:00:00' }, cols };
}

// [name, how to bring the page to it]
const SHOTS = [
  ['00_accueil', async () => {}],
  ['04_interface', async (page) => {
    await page.evaluate((document) => window.__fixture.live.load(document), liveAt(4 * 3600));
    await page.evaluate(() => window.__fixture.select(['30', '7']));
  }],
  ['02_choix_evenement', async (page) => {
    await page.evaluate(() => document.getElementById('settingsBtn').click());
    await page.waitForSelector('#settingsModal.open');
  }],
  ['05_replay', async (page) => {
    await page.evaluate(() => document.getElementById('replayMenuBtn').click());
    await page.waitForSelector('#replayModal.open');
  }],
  ['12_alerte', async (page) => {
    await page.evaluate((document) => window.__fixture.live.load(document), liveAt(4 * 3600));
    await page.evaluate(() => document.querySelector('[data-act="alertCenterSettings"]').click());
    await page.waitForSelector('#alertModal.open');
  }],
  ['13_undercut', async (page) => {
    await page.evaluate((document) => window.__fixture.live.load(document), liveAt(4 * 3600));
    await page.evaluate(() => document.getElementById('undercutBtn').click());
    await page.waitForSelector('#undercutModal.open');
  }],
  ['15_glance', async (page) => {
    await page.evaluate((document) => window.__fixture.live.load(document), liveAt(4 * 3600));
    await page.keyboard.press('g');
    await page.waitForSelector('#glanceOverlay.open');
  }],
];

const site = await startDashboard();
const browser = await launchBrowser();
try {
  fs.mkdirSync(PNG_FOLDER, { recursive: true });
  fs.mkdirSync(WEBP_FOLDER, { recursive: true });
  const wanted = process.argv.slice(2);
  for (const [name, prepare] of SHOTS.filter(([name]) => wanted.length === 0 || wanted.includes(name))) {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1400, height: 860 });
    await page.goto(site.url);
    await page.evaluate(() => localStorage.clear());
    await page.reload();
    await prepare(page);
    await page.waitForTimeout(600);
    const png = path.join(PNG_FOLDER, `${name}.png`);
    await page.screenshot({ path: png });
    execFileSync('convert', [png, '-strip', '-quality', '82', path.join(WEBP_FOLDER, `${name}.webp`)]);
    await page.close();
    console.log(name);
  }
} finally {
  await browser.close();
  await site.close();
}
