// The application page beside the maker's stand-in, as a page test suite uses them: the
// stand-in over TLS under the build's host name, a browser that resolves that name to it
// and trusts its throwaway certificate, and `count` sites of the page built with a
// configured maker's server under the shipped policy (each site its own origin, so its
// own storage). Gives {server, browser, sites, site}, filled before the first test.
import { after, before } from 'node:test';
import { startMakerServer } from '../../support/maker_server.mjs';
import { launchBrowser } from './browser.mjs';
import { shippedPolicy, startDashboard } from './dashboard.mjs';

export function useMakerSite({ count = 1 } = {}) {
  const suite = { sites: [] };
  before(async () => {
    suite.server = await startMakerServer({ tls: true, host: 'vantor.marlune.example' });
    suite.browser = await launchBrowser({ args: [
      `--host-resolver-rules=MAP ${suite.server.host} 127.0.0.1:${suite.server.port}`,
      `--ignore-certificate-errors-spki-list=${suite.server.certificate.spki}`,
    ] });
    const policy = await shippedPolicy();
    for (let i = 0; i < count; i += 1) suite.sites.push(await startDashboard({ policy, deployment: { makerConfigured: true } }));
    [suite.site] = suite.sites;
  });
  after(async () => {
    await suite.browser?.close();
    for (const site of suite.sites) await site.close();
    await suite.server?.close();
  });
  return suite;
}
