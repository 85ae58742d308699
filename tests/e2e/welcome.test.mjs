// The real program starts on its welcome screen, and its page loads without a fault.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { colourCount, PAINTED_COLOURS } from './support/program.mjs';
import { installRecorder, takeRecord, waitForPaint, watchLoad } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

let session;
before(async () => {
  session = await startSession();
  await installRecorder(session);
});
after(async () => {
  await session?.close();
});

test('the program starts on the welcome screen, the race workspace out of sight', async () => {
  await waitForPaint(session);
  const shown = await session.execute(`
    const display = (element) => getComputedStyle(element).display;
    return {
      href: location.href,
      bodyClasses: [...document.body.classList],
      welcome: display(document.getElementById('welcomeOverlay')),
      hidden: [...document.querySelectorAll('.race-state, #homeBtn, #liveBtn, #exportBtn, #settingsBtn')]
        .filter((element) => display(element) !== 'none').map((element) => element.id || element.className),
    };`);
  assert.deepEqual(shown, {
    href: 'qiro://localhost/ewc_dashboard.html',
    bodyClasses: ['wel-home'],
    welcome: 'flex',
    hidden: [],
  });
  const file = await session.screenshot('e2e-welcome');
  const colours = await colourCount(file);
  assert.ok(colours >= PAINTED_COLOURS, `${file} holds ${colours} colour(s)`);
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});

test('a load of the page, watched from its first script on, reports nothing', async () => {
  const { facts, entries } = await watchLoad(session, 'ewc_dashboard.html');
  assert.deepEqual({ facts, entries }, {
    facts: {
      sameWindow: true,
      href: 'qiro://localhost/ewc_dashboard.html',
      bodyClasses: ['wel-home'],
      chart: 'function',
      papa: 'object',
    },
    entries: [],
  });
  // Nor did anything go wrong in the main page meanwhile.
  assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
});
