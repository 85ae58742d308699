// Team mode in the application page against the maker's stand-in, reached under the
// build's host name over TLS: two workstations (two pages, each with its own storage and
// its own "stock.json") join the team, see each other online, take parts out at the same
// moment and both end with both withdrawals saved; an expired copy on the server writes
// nothing; the credential never goes into an address nor shows in the dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_TEAM_CREDENTIAL } from '../../support/maker_server.mjs';
import { openPage } from '../support/browser.mjs';
import { useMakerSite } from '../support/maker_site.mjs';
import { emptyStock, saveItem } from '../../../frontend/src/logic/stock.js';

const NATIVE = { startup_warnings: { value: [] }, app_version: { value: '4.1.0' } };

// The file both stations began from: one made it, the other imported its export.
function teamStock() {
  let stock = emptyStock();
  for (const [reference, designation, quantity] of [['PN-AR', 'Pneu AR slick', '4'], ['PL-AV', 'Plaquettes AV', '6']]) {
    stock = saveItem(stock, { reference, designation, category: 'tyre', location: 'Camion', quantity, threshold: '' }).stock;
  }
  stock.garage.bays[0].number = '37';
  stock.garage.bays[1].number = '12';
  return stock;
}

// Runs before the page's scripts: this station's settings, and load_stock / save_stock
// answered from a file the test holds (every written text is recorded).
function station({ name, credential, file }) {
  localStorage.setItem('qv.teamMode', 'true');
  localStorage.setItem('qv.teamWorkstation', JSON.stringify(name));
  localStorage.setItem('qv.teamCredential', JSON.stringify(credential));
  const written = [];
  window.__written = written;
  const invoke = window.__QV_NATIVE__.invoke;
  window.__QV_NATIVE__.invoke = (command, args = {}) => {
    if (command === 'load_stock') return Promise.resolve(written.at(-1) ?? file);
    if (command === 'save_stock') {
      written.push(args.content);
      return Promise.resolve(true);
    }
    return invoke(command, args);
  };
}

// One site per station: two origins, so two separate storages in one browser.
const suite = useMakerSite({ count: 2 });

const status = (page) => page.textContent('#teamStatus');
const lastWritten = (page) => page.evaluate(() => (window.__written.length ? JSON.parse(window.__written.at(-1)) : null));

test('two stations take the same part at once: both end with both withdrawals; an expired server copy writes nothing', async () => {
  const file = JSON.stringify(teamStock());
  const [tyre] = JSON.parse(file).items;
  // What the server still holds from a week and more ago: it expired and is not handed out.
  suite.server.state.team.movements.push({
    id: 'expired1', item: tyre.id, reference: 'PN-AR', designation: '', delta: -3, bike: '', event: '', note: '', at: Date.now() - 9 * 86400_000,
    from: 'Camion', serverTime: Date.now() - 8 * 86400_000,
  });
  const open = (site, name) => openPage(suite.browser, site.url, { answers: NATIVE, freshStorage: true, script: [station, { name, credential: TEST_TEAM_CREDENTIAL, file }] });
  const muret = await open(suite.sites[0], 'Muret');
  const box = await open(suite.sites[1], 'Box <b>2</b>');
  for (const { page } of [muret, box]) {
    await page.waitForFunction(() => /Box <b>2<\/b>/.test(document.getElementById('teamStatus').textContent)
      && /Muret/.test(document.getElementById('teamStatus').textContent));
    await page.evaluate(() => __fixture.switchSpace('stock'));
    await page.waitForSelector('#spaceStock .st-inv');
  }
  assert.match(await status(muret.page), /^Mode équipe : connecté\. En ligne : /);
  assert.equal(await muret.page.locator('#teamStatus b').count(), 0, 'a station name is text');
  assert.equal(await lastWritten(muret.page), null, 'the welcome with an expired movement wrote nothing');
  assert.equal(await lastWritten(box.page), null);

  // The same part, at the same moment, on both stations.
  const minus = (page) => page.locator('#spaceStock .st-inv tbody tr').first().locator('[data-st="minus"]');
  await muret.page.selectOption('[data-st="out-bike"]', '37');
  await box.page.selectOption('[data-st="out-bike"]', '12');
  await Promise.all([minus(muret.page).click(), minus(box.page).click().then(() => minus(box.page).click())]);

  const settled = (page) => page.waitForFunction(() => {
    const saved = window.__written.length ? JSON.parse(window.__written.at(-1)) : null;
    return saved?.movements.length === 3 && saved.items[0].quantity === 1;
  });
  await Promise.all([settled(muret.page), settled(box.page)]);
  const [atMuret, atBox] = [await lastWritten(muret.page), await lastWritten(box.page)];
  const ids = (stock) => stock.movements.map((movement) => movement.id).sort();
  assert.deepEqual(ids(atMuret), ids(atBox));
  assert.deepEqual(atMuret.movements.filter((movement) => movement.remote).map((movement) => [movement.station, movement.bike]), [['Box <b>2</b>', '12'], ['Box <b>2</b>', '12']]);
  assert.deepEqual(atBox.movements.filter((movement) => movement.remote).map((movement) => [movement.station, movement.bike]), [['Muret', '37']]);
  assert.equal(await muret.page.textContent('#spaceStock .st-inv tbody tr:first-child .st-qty'), '1');
  assert.ok(!ids(atMuret).includes('expired1'));
  await muret.page.click('[data-st="tab-history"]');
  assert.match(await muret.page.textContent('.st-hist'), /📡 Box <b>2<\/b>/);
  await muret.screenshot('team-stock-history');

  // The dialog shows the name, never the credential: only that one is kept.
  await muret.page.evaluate(() => document.querySelector('#settingsBtn, .wel-station[data-act="openSettings"]').click());
  await muret.page.waitForSelector('#settingsModal.open');
  assert.equal(await muret.page.inputValue('#settingsTeamStation'), 'Muret');
  assert.equal(await muret.page.inputValue('#settingsTeamCredential'), '');
  assert.match(await muret.page.getAttribute('#settingsTeamCredential', 'placeholder'), /enregistré/);
  await muret.screenshot('team-settings');
  for (const request of suite.server.requests) assert.ok(!request.url.includes(TEST_TEAM_CREDENTIAL), request.url);
  assert.ok(suite.server.requests.some((request) => request.method === 'UPGRADE' && request.url === '/team/v1/live'));
  assert.deepEqual(await muret.finish(), []);
  assert.deepEqual(await box.finish(), []);
});

test('the dialog takes a name of one line and 1 to 40 characters, stores the credential on save and never shows it back', async () => {
  const opened = await openPage(suite.browser, suite.sites[0].url, { answers: NATIVE, freshStorage: true });
  const { page } = opened;
  const stored = () => page.evaluate(() => ({
    mode: localStorage.getItem('qv.teamMode'), name: localStorage.getItem('qv.teamWorkstation'), credential: localStorage.getItem('qv.teamCredential'),
  }));
  const openSettings = async () => {
    await page.evaluate(() => document.querySelector('#settingsBtn, .wel-station[data-act="openSettings"]').click());
    await page.waitForSelector('#settingsModal.open');
  };
  await openSettings();
  assert.equal(await page.getAttribute('#settingsTeamCredential', 'placeholder'), 'Fourni par Marlune');
  await page.check('#settingsCollab');
  await page.fill('#settingsTeamCredential', `  ${TEST_TEAM_CREDENTIAL}  `);
  // What the field's own limit lets through a paste or a script is refused all the same.
  for (const typed of ['x'.repeat(41), 'Box\t2']) {
    await page.evaluate((value) => { document.getElementById('settingsTeamStation').value = value; }, typed);
    await page.click('[data-act="saveSettings"]');
    await page.waitForFunction(() => /Nom du poste refusé/.test(document.getElementById('toastStack').textContent));
    assert.equal(await page.evaluate(() => document.getElementById('settingsModal').classList.contains('open')), true, 'the dialog stays open');
    assert.deepEqual(await stored(), { mode: null, name: null, credential: null }, `nothing stored for ${JSON.stringify(typed)}`);
  }
  await page.fill('#settingsTeamStation', '  Muret  ');
  await page.click('[data-act="saveSettings"]');
  assert.deepEqual(await stored(), { mode: 'true', name: '"Muret"', credential: JSON.stringify(TEST_TEAM_CREDENTIAL) });
  await page.waitForFunction(() => /connecté\. En ligne : Muret/.test(document.getElementById('teamStatus').textContent));

  await openSettings();
  assert.deepEqual([await page.inputValue('#settingsTeamStation'), await page.inputValue('#settingsTeamCredential')], ['Muret', '']);
  assert.equal(await page.getAttribute('#settingsTeamCredential', 'placeholder'), '•••• enregistré (saisir pour remplacer)');
  // A credential typed and left with Annuler is forgotten; switching team mode off disconnects.
  await page.fill('#settingsTeamCredential', 'another-credential');
  await page.click('[data-act="closeSettings"]');
  await openSettings();
  assert.equal(await page.inputValue('#settingsTeamCredential'), '');
  await page.uncheck('#settingsCollab');
  await page.click('[data-act="saveSettings"]');
  await page.waitForFunction(() => document.getElementById('teamStatus').textContent === '');
  assert.equal((await stored()).credential, JSON.stringify(TEST_TEAM_CREDENTIAL));
  assert.ok(!(await page.evaluate(() => document.body.innerText)).includes(TEST_TEAM_CREDENTIAL), 'nowhere on the page');
  assert.deepEqual(await opened.finish(), []);
});
