// The rider space in the application page against the maker's stand-in, reached under the
// build's host name over TLS: the panel shows with a configured server, codes are
// created, refused out of range, listed and revoked, and a label the server sends back
// shows as text, never as markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TEST_RIDER_CREDENTIAL } from '../../support/maker_server.mjs';
import { openPage } from '../support/browser.mjs';
import { useMakerSite } from '../support/maker_site.mjs';

const NATIVE = { startup_warnings: { value: [] }, app_version: { value: '4.1.0' } };
const HOSTILE = '<img src=x onerror="window.__pwned=1">';

const suite = useMakerSite();

async function openSettings(page) {
  const home = await page.evaluate(() => document.body.classList.contains('wel-home'));
  await page.click(home ? '.wel-station[data-act="openSettings"]' : '#settingsBtn');
  await page.waitForSelector('#settingsModal.open');
}

test('codes are created, refused out of range and revoked; a hostile label shows as text', async () => {
  const opened = await openPage(suite.browser, suite.site.url, { answers: NATIVE, freshStorage: true });
  const { page } = opened;
  await page.evaluate((credential) => localStorage.setItem('qv.riderSpaceCredential', JSON.stringify(credential)), TEST_RIDER_CREDENTIAL);
  await page.reload();
  await openSettings(page);
  await page.locator('#piPanel').waitFor({ state: 'visible' });
  assert.equal(await page.inputValue('#piCredential'), '', 'the credential is never shown back');
  assert.equal(await page.isChecked('#piAutoPublish'), false, 'automatic publishing starts off');
  assert.equal(await page.inputValue('#piInviteTtl'), '30');
  assert.equal(await page.inputValue('#piInviteMax'), '1');

  await page.fill('#piInviteLabel', HOSTILE);
  await page.fill('#piInviteTtl', '0');
  await page.fill('#piInviteMax', '0');
  await page.click('#piCreateLbl');
  const row = page.locator('#piInviteList .pi-invite-row');
  await row.first().waitFor();
  assert.equal(await row.first().locator('.pi-invite-label').textContent(), HOSTILE);
  assert.equal(await page.locator('#piInviteList img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  const code = await row.first().locator('code').textContent();
  assert.match(code, /^[A-Z]{4}-[A-Z]{4}$/);
  assert.equal(suite.server.state.invites.get(code).expiresAt, null);

  const posted = suite.server.requests.filter((r) => r.method === 'POST').length;
  await page.fill('#piInviteTtl', '2.5');
  await page.click('#piCreateLbl');
  await page.waitForFunction(() => /3650/.test(document.getElementById('piHint').textContent));
  assert.equal(suite.server.requests.filter((r) => r.method === 'POST').length, posted);

  await opened.screenshot('rider-space-codes');
  await row.first().locator('button').click();
  await page.waitForFunction(() => !document.querySelector('#piInviteList .pi-invite-row'));
  assert.ok(!suite.server.state.invites.has(code));
  for (const request of suite.server.requests) assert.ok(!request.url.includes(TEST_RIDER_CREDENTIAL));
  assert.deepEqual(await opened.finish(), []);
});
