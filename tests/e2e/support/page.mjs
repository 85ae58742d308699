// What a WebDriver session sees of the page: a record of what went wrong in it (uncaught
// errors, rejections, console errors and warnings, policy violations), a wait for a
// fully painted page, and a fresh load of the page watched from its first script on.

import { until } from './program.mjs';

// Defines record(window, entries) in the page. The page's problem buffer writes each of
// its entries as a console warning (an error when loud), so watching the console sees
// the buffer too, which the page's bundle keeps to itself.
const RECORDER = `
const record = (target, entries) => {
  target.addEventListener('error', (event) => entries.push({ kind: 'error',
    text: \`\${event.message} (\${event.filename}:\${event.lineno})\` }));
  target.addEventListener('unhandledrejection', (event) => entries.push({ kind: 'rejection',
    text: String(event.reason && event.reason.stack || event.reason) }));
  target.addEventListener('securitypolicyviolation', (event) => entries.push({ kind: 'violation',
    directive: event.effectiveDirective, blocked: event.blockedURI, disposition: event.disposition,
    policy: event.originalPolicy }));
  for (const level of ['error', 'warn']) {
    const original = target.console[level];
    target.console[level] = function (...args) {
      entries.push({ kind: 'console.' + level, text: args.map(String).join(' ') });
      return original.apply(this, args);
    };
  }
};`;

// Starts recording in the session's page (once; later calls keep the same record).
export async function installRecorder(session) {
  await session.execute(`${RECORDER}
    if (!window.__qvRecord) { window.__qvRecord = []; record(window, window.__qvRecord); }`);
}

// What was recorded since the last call, split into policy violations and the rest.
export async function takeRecord(session) {
  const entries = await session.execute('return (window.__qvRecord || []).splice(0)');
  return {
    violations: entries.filter((entry) => entry.kind === 'violation'),
    problems: entries.filter((entry) => entry.kind !== 'violation'),
  };
}

// Resolves once the page has loaded, its fonts and images are decoded and two frames
// have been drawn after that, so a screenshot shows what a user sees.
export async function waitForPaint(session) {
  await session.executeAsync(`
    const done = arguments[arguments.length - 1];
    const loaded = document.readyState === 'complete' ? Promise.resolve()
      : new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));
    loaded.then(() => document.fonts.ready)
      .then(() => Promise.all([...document.images].filter((image) => image.src)
        .map((image) => image.decode().catch(() => undefined))))
      .then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))))
      .then(() => done(true));`);
}

// Loads `path` in a hidden frame of the page and records from before its first script:
// the listeners go on the frame's initial empty window, which the browser keeps for the
// loaded document since both are of one origin (sameWindow says it did). A frame gets no
// command channel, so the page there runs as in a plain browser. Gives what was
// recorded up to `settleMs` after the load, and a few facts read from the loaded page.
export async function watchLoad(session, path, settleMs = 500) {
  return session.executeAsync(`${RECORDER}
    const [path, settleMs, done] = arguments;
    const frame = document.createElement('iframe');
    frame.hidden = true;
    frame.src = path;
    document.body.append(frame);
    const first = frame.contentWindow;
    const entries = [];
    record(first, entries);
    frame.addEventListener('load', () => setTimeout(() => {
      const loaded = frame.contentWindow;
      const facts = {
        sameWindow: loaded === first,
        href: loaded.location.href,
        bodyClasses: [...loaded.document.body.classList],
        chart: typeof loaded.Chart,
        papa: typeof loaded.Papa,
      };
      frame.remove();
      done({ facts, entries });
    }, settleMs), { once: true });`, [path, settleMs]);
}

// Opens the file the scripted open dialog answers through the welcome screen's chooser:
// its station, then "Charger" in the chooser (ms: how long the chooser may take to show).
export async function loadPickedFile(session, ms = 15000) {
  await session.execute("document.querySelector('.wel-station[data-act=\"openFileChooser\"]').click();");
  await until(() => session.execute("return document.getElementById('openFileModal').classList.contains('open');"), 'the chooser', ms);
  await session.execute("document.querySelector('#openFileModal [data-act=\"fileChooserLoad\"]').click();");
}

// Starts a replay from the replay dialog with the file the scripted open dialog answers:
// the file is read, then played at `speed` from `from` ("h:mm:ss").
export async function replayPickedFile(session, { speed = 60, from = '0:10:00' } = {}) {
  await session.execute(`
    document.getElementById('replayMenuBtn').click();
    const select = document.getElementById('rmFile');
    select.value = '__pick';
    select.dispatchEvent(new Event('change'));`);
  await until(() => session.execute("return /durée/.test(document.getElementById('rmStatus').textContent)"), 'the file read');
  await session.execute(`
    document.querySelector('#rmSpeedBtns [data-speed="${speed}"]').click();
    document.getElementById('rmFrom').value = '${from}';
    document.querySelector('#replayModal [data-act="startReplay"]').click();`);
}
