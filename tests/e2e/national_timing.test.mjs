// The real program follows an FSBK session on a stand-in of the series' site. The page
// asks the native fetch, which reaches the stand-in by the site's real host name through
// the test proxy, trusting its throwaway certificate for that host (test settings
// honoured only with automation). The site serves Latin-1, as a national site may, and
// the riders' names must arrive whole. A new session title and the close each leave the
// followed session in the sessions folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeNationalSession } from '../../tools/race_fixtures/index.mjs';
import { classificationPage } from '../../tools/race_fixtures/national_pages.mjs';
import { startNationalServer } from '../support/national_server.mjs';
import { processEnded, until } from './support/program.mjs';
import { waitForPaint } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const PRACTICE = makeNationalSession({ kind: 'practice', count: 6, minutes: 20, seed: 21 });
const QUALIFYING = makeNationalSession({ kind: 'qualifying', count: 5, minutes: 15, seed: 22 });
const RIDERS = { [PRACTICE.bikes[0].number]: 'Clément Pérès' };
const MESSAGES = [{ atS: 150, time: '14:07:30', text: 'Drapeau jaune secteur 2 — « chute »' }];

let server;
before(async () => {
  server = await startNationalServer({
    series: 'fsbk',
    charset: 'latin1',
    pages: [
      ...[200, 400, 600].map((at) => classificationPage(PRACTICE, at, { riders: RIDERS, messages: MESSAGES })),
      ...[200, 400].map((at) => classificationPage(QUALIFYING, at)),
    ],
  });
});
after(async () => {
  await server?.close();
});

// The session files written: a write in progress (its temporary file, renamed over the
// file once flushed) is not one yet.
const sessionFiles = (home) => {
  const folder = path.join(home, 'Documents', 'Qiro Vantor', 'sessions');
  return fs.existsSync(folder) ? fs.readdirSync(folder).filter((name) => name.startsWith('FSBK_') && name.endsWith('.json')).sort()
    .map((name) => ({ name, document: JSON.parse(fs.readFileSync(path.join(folder, name), 'utf8')) })) : [];
};

test('the program follows FSBK through its native fetch; a new session and the close each save the one followed', async () => {
  const session = await startSession({ env: {
    QV_TEST_PROXY: server.proxy, QV_TEST_CERTIFICATE: server.certificate.certFile, QV_TEST_CERTIFICATE_HOST: server.host,
  } });
  try {
    await waitForPaint(session);
    await session.execute(`
      localStorage.setItem('qv.liveSource', JSON.stringify('fsbk'));
      window.__qvBeforeReload = true;
      setTimeout(() => location.reload(), 0);`);
    await until(() => session.execute("return !window.__qvBeforeReload && document.readyState === 'complete';").catch(() => false),
      'the page loaded again');
    await waitForPaint(session);
    await until(() => session.execute(`
      const go = document.getElementById('welGoBtn');
      return !document.getElementById('welLive').hidden && go && !go.disabled;`), 'the Live button');
    await session.execute("document.getElementById('welGoBtn').click();");
    const live = await until(() => session.execute(`
      if (!document.getElementById('liveBtn').classList.contains('on')) return null;
      const health = document.getElementById('healthTxt').textContent;
      return health.includes('OK') ? { badge: document.getElementById('liveSrcBadge').textContent, health } : null;`),
    'the first page taken', 20000);
    assert.equal(live.badge, 'FSBK');

    // The fourth page carries the qualifying title: the practice is saved.
    const saved = await until(() => (sessionFiles(session.home).length === 1 ? sessionFiles(session.home) : null),
      'the practice saved at the new title', 60000);
    assert.match(saved[0].name, /^FSBK_Superbike_Essais_\d{4}-\d\d-\d\d_\d\dh\d\d\.json$/);
    const names = JSON.stringify(saved[0].document);
    assert.ok(names.includes('Clément Pérès'), 'the Latin-1 name arrives whole');
    assert.ok(!names.includes('\uFFFD'));
    assert.ok(JSON.stringify(saved[0].document.raceControl ?? []).includes('« chute »'));

    // A page of the qualifying with laps, then the close: the close flush saves it.
    await until(() => server.served() >= 5, 'the qualifying followed', 30000);
    await session.execute("window.__QV_NATIVE__.invoke('plugin:window|close', {}); return true;").catch(() => null);
    assert.equal(await processEnded(session.pid, 15000), true, 'the program ended');
    const files = sessionFiles(session.home);
    assert.equal(files.length, 2, files.map((file) => file.name).join(', '));
    assert.match(files.map((file) => file.name).join(' '), /FSBK_Superbike_Qualif/);

    assert.ok(server.requests.every((request) => request.method === 'GET' && request.path === '/chrono'));
    assert.deepEqual(server.refused, []);
  } finally {
    await session.close();
  }
});
