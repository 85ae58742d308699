// A small WebDriver client for the real program: starts WebKitWebDriver on a free port of
// 127.0.0.1, opens a session that launches the program (with QV_AUTOMATION=1, so the
// program lets the session drive its main web view) and runs scripts in the page.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {
  binary, childProcessOf, endProcesses, outputDir, processEnded, processTree, removeFolder, startProgram,
} from './program.mjs';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Every request is bounded, so a driver that stops answering fails the test instead of
// hanging the whole run.
async function request(base, method, route, body, timeoutMs = 60000) {
  const response = await fetch(`${base}${route}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const answer = await response.json();
  if (!response.ok) {
    const { error, message } = answer.value ?? {};
    throw new Error(`WebDriver ${method} ${route}: ${error ?? response.status} ${message ?? ''}`);
  }
  return answer.value;
}

// Repaints one nearly transparent corner pixel at every frame until __qvStopNudge().
const NUDGE_PAINTS = `
  window.__qvStopNudge?.();
  const pixel = document.createElement('div');
  pixel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
  document.documentElement.append(pixel);
  let frame = 0;
  let running = true;
  const tick = () => {
    if (!running) return;
    frame += 1;
    pixel.style.background = frame % 2 ? 'rgba(0,0,0,0.01)' : 'rgba(0,0,0,0.02)';
    requestAnimationFrame(tick);
  };
  window.__qvStopNudge = () => { running = false; pixel.remove(); delete window.__qvStopNudge; };
  tick();`;

// What a session does in the page, `route` being "/session/<id>" on the driver at `base`.
function driving(base, route) {
  return {
    // Runs `script` as a function body in the page and returns its value.
    execute: (script, args = []) => request(base, 'POST', `${route}/execute/sync`, { script, args }),
    // As execute, but the body ends by calling its last argument with the result.
    executeAsync: (script, args = []) => request(base, 'POST', `${route}/execute/async`, { script, args }),
    setScriptTimeout: (ms) => request(base, 'POST', `${route}/timeouts`, { script: ms }),
    // A click as the user makes it (the driver's own pointer events, a user gesture for
    // the page) on the first element the CSS selector finds.
    async click(selector) {
      const found = await request(base, 'POST', `${route}/element`, { using: 'css selector', value: selector });
      const id = found['element-6066-11e4-a52f-4a5cb5e5eb3b'] ?? Object.values(found)[0];
      return request(base, 'POST', `${route}/element/${id}/click`, {});
    },
    // The web views the session drives: the main one, and the windows the program opens.
    windowHandles: () => request(base, 'GET', `${route}/window/handles`),
    currentWindow: () => request(base, 'GET', `${route}/window`),
    switchToWindow: (handle) => request(base, 'POST', `${route}/window`, { handle }),
    async screenshot(name) {
      // The driver's picture waits for the web view's next paint. Without accelerated
      // compositing (the program paints on the processor when the machine has no
      // graphics device) a still page never paints again, so one corner pixel changes
      // at every frame until the picture comes.
      await request(base, 'POST', `${route}/execute/sync`, { script: NUDGE_PAINTS, args: [] });
      let data;
      try {
        data = await request(base, 'GET', `${route}/screenshot`);
      } finally {
        await request(base, 'POST', `${route}/execute/sync`, { script: 'window.__qvStopNudge?.();', args: [] })
          .catch(() => undefined);
      }
      fs.mkdirSync(outputDir, { recursive: true });
      const file = path.join(outputDir, `${name}.png`);
      fs.writeFileSync(file, Buffer.from(data, 'base64'));
      return file;
    },
  };
}

async function untilDriverReady(base, timeoutMs, log) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const status = await request(base, 'GET', '/status');
      if (status.ready) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not start:\n${log()}`);
    await sleep(100);
  }
}

// Starts the driver and a session on the program (or on `program`, another WebKitGTK
// executable, given `args`); `env` is added to the program's environment. Each session
// gets a home of its own, as startProgram does, unless `home` names one to reuse (it is
// then left in place for the next session). `launchedAt` is the Date.now() at which the
// driver was asked to start the program.
// The terms gate, as a user passes it at a first start: tick the box, accept. Does nothing
// once the gate is down (the agreement accepted in this home before).
export const PASS_TERMS_GATE = `
  const done = arguments[arguments.length - 1];
  const step = () => {
    const gate = document.getElementById('eulaGate');
    const box = document.getElementById('eulaChk');
    if (document.readyState === 'loading' || !gate || !box) return setTimeout(step, 50);
    if (getComputedStyle(gate).display === 'none') return done(false);
    if (box.disabled) return setTimeout(step, 50);
    if (!box.checked) box.click();
    document.getElementById('eulaAcceptBtn').click();
    done(true);
  };
  step();`;

// terms: false leaves the terms gate as the program shows it (a test of the gate itself).
export async function startSession({ env = {}, home: givenHome, timeoutMs = 30000, program = binary, args = [], terms = true } = {}) {
  const port = await freePort();
  const home = givenHome ?? fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: {
      ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache'),
      QV_AUTOMATION: '1', ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  driver.stdout.on('data', (chunk) => { log += chunk; });
  driver.stderr.on('data', (chunk) => { log += chunk; });
  const exited = new Promise((resolve) => driver.on('exit', resolve));
  const base = `http://127.0.0.1:${port}`;

  // The driver launches the program as its own child. stop() makes sure the program and
  // its web view's helper processes are gone: a program left running after its driver
  // ended keeps the driver's output pipes open (the test process then never exits), and
  // a helper still flushing its cache makes removing the home fail.
  let programPid = null;
  let programTree = [];
  const stop = async () => {
    if (driver.exitCode === null && driver.signalCode === null) driver.kill('SIGTERM');
    const ended = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
    if (!ended) driver.kill('SIGKILL');
    for (const line of await endProcesses(programTree)) log += line;
    driver.stdout.destroy();
    driver.stderr.destroy();
    if (!givenHome) removeFolder(home);
  };

  try {
    await untilDriverReady(base, timeoutMs, () => log);
    const launchedAt = Date.now();
    const created = await request(base, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args } } },
    });
    const route = `/session/${created.sessionId}`;
    programPid = childProcessOf(driver.pid, program);
    const session = {
      home,
      launchedAt,
      // The program's process id, to find its own window among other tests' windows.
      pid: programPid,
      log: () => log,
      ...driving(base, route),
      async close() {
        if (programPid !== null) programTree = processTree(programPid);
        try {
          await request(base, 'DELETE', route, undefined, 10000);
        } catch {
          // the program may already have ended
        }
        // The driver ends the program a moment after the session; stopping the driver
        // before that would leave the program running.
        if (programPid !== null) await processEnded(programPid, 5000);
        await stop();
      },
    };
    if (terms && program === binary) await session.executeAsync(PASS_TERMS_GATE);
    return session;
  } catch (error) {
    await stop();
    // The driver's and the program's own lines say why, e.g. a program built without
    // the test seams, which refuses the session.
    if (!log || String(error.message).includes(log)) throw error;
    throw new Error(`${error.message}\n${log}`, { cause: error });
  }
}

// Calls a command through the page's channel and settles as the page would:
// {value} when the call resolves, {error} when it rejects.
export function invokeInPage(session, name, args) {
  return session.executeAsync(`
    const [name, args, done] = arguments;
    window.__QV_NATIVE__.invoke(name, args).then(
      (value) => done({ value }),
      (error) => done({ error: String(error) }));`, [name, args]);
}

// As startSession, but the test starts the program itself, with WebKit's remote inspector
// on a free port of 127.0.0.1, and the driver attaches to it there. WebKit ends a session
// whose page's web process died; `reattach` then opens another on the same running
// program, which a session that launched the program could not.
export async function startAttachedSession({ env = {}, timeoutMs = 30000, terms = true, home } = {}) {
  const inspectorPort = await freePort();
  const port = await freePort();
  const program = startProgram({ home, env: { QV_AUTOMATION: '1', WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}`, ...env } });
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', `--target=127.0.0.1:${inspectorPort}`, '--replace-on-new-session'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  driver.stdout.on('data', (chunk) => { log += chunk; });
  driver.stderr.on('data', (chunk) => { log += chunk; });
  const exited = new Promise((resolve) => driver.on('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  let route = null;
  const stop = async () => {
    if (driver.exitCode === null && driver.signalCode === null) driver.kill('SIGTERM');
    const ended = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
    if (!ended) driver.kill('SIGKILL');
    driver.stdout.destroy();
    driver.stderr.destroy();
    await program.stop();
  };
  // The program's inspector listens once the program has started: asked until it answers.
  const open = async () => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const created = await request(base, 'POST', '/session', {
          capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {} } },
        }, 10000);
        return `/session/${created.sessionId}`;
      } catch (error) {
        if (Date.now() > deadline) throw new Error(`no session on the program: ${error.message}\n${log}`);
        await sleep(250);
      }
    }
  };
  try {
    await untilDriverReady(base, timeoutMs, () => log);
    route = await open();
    let current = driving(base, route);
    const session = {
      home: program.home,
      pid: program.child.pid,
      // Resolves with {code, signal} once the program ends.
      exited: program.exited,
      log: () => `${log}${program.output().stderr}`,
      async reattach() {
        route = await open();
        current = driving(base, route);
      },
      async close() {
        try {
          await request(base, 'DELETE', route, undefined, 10000);
        } catch {
          // ended already, by WebKit or with the program
        }
        await stop();
      },
    };
    for (const name of Object.keys(current)) session[name] = (...args) => current[name](...args);
    if (terms) await session.executeAsync(PASS_TERMS_GATE);
    return session;
  } catch (error) {
    await stop();
    throw error;
  }
}
