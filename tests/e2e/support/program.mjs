// Starts the real program on an X display of the test file's own, waits for its window
// and takes screenshots of it.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `check` until it gives a true value (which it returns) or `ms` have passed.
export async function until(check, what, ms = 15000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} did not happen`);
    await sleep(100);
  }
}
export const binary = process.env.QV_BINARY ?? path.resolve('build/qiro-vantor');
export const outputDir = process.env.QV_TEST_OUTPUT ?? path.resolve('build/test-output');
// The web content the program's asset table was built from.
export const webDir = path.join(path.dirname(binary), 'web');

// Each test file runs in a process of its own; it gets an X server of its own too, so
// the windows of two files running at once never cover each other in a screenshot and
// a window search never meets the other file's programs. Every program, driver and X
// query started from here inherits it through DISPLAY.
function startDisplay() {
  return new Promise((resolve, reject) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1200x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let number = '';
    let errors = '';
    server.stderr.on('data', (chunk) => { errors += chunk; });
    server.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (!number.includes('\n')) return;
      for (const stream of [server.stderr, server.stdio[3]]) stream.unref?.();
      server.unref();
      resolve(`:${number.trim()}`);
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb ended before it was ready (${code}): ${errors}`)));
    process.on('exit', () => server.kill());
  });
}
export const display = await startDisplay();
process.env.DISPLAY = display;

function childrenOf(parent) {
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${parent}/task`);
  } catch {
    return [];
  }
  return tasks.flatMap((task) => {
    try {
      return fs.readFileSync(`/proc/${parent}/task/${task}/children`, 'utf8').trim().split(/\s+/)
        .filter(Boolean).map(Number);
    } catch {
      return [];
    }
  });
}

// The process id of `parent`'s child that runs `executable`, or null.
export function childProcessOf(parent, executable) {
  return childrenOf(parent).find((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === executable;
    } catch {
      return false; // ended meanwhile
    }
  }) ?? null;
}

// The process and all its descendants (the web view's helper processes).
export function processTree(pid) {
  return [pid, ...childrenOf(pid).flatMap(processTree)];
}

function processName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return 'a process';
  }
}

// Whether the process is gone (or only waits to be reaped) within `ms`.
export async function processEnded(pid, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    let state;
    try {
      // The state follows the command name in parentheses, which may itself hold spaces.
      state = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '')[0];
    } catch {
      return true;
    }
    if (state === 'Z' || state === 'X') return true;
    if (Date.now() > deadline) return false;
    await sleep(100);
  }
}

// Waits a moment for each process to end and kills those that do not, so nothing of a
// finished program goes on writing into its home. Gives a line for each one killed.
export async function endProcesses(pids, graceMs = 3000) {
  const lines = [];
  for (const pid of pids) {
    if (await processEnded(pid, graceMs)) continue;
    const line = `[e2e] ${processName(pid)} (pid ${pid}) did not end and was killed\n`;
    lines.push(line);
    process.stderr.write(line);
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // ended meanwhile
    }
    await processEnded(pid, graceMs);
  }
  return lines;
}

// Removes a test's temporary folder. A web view helper still flushing its shader cache
// can refill a folder while it is being removed; after the retries that is reported, not
// failed, since what a test checks never depends on its leftovers being gone.
export function removeFolder(folder) {
  try {
    fs.rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (error) {
    process.stderr.write(`[e2e] ${folder} left behind: ${error.message}\n`);
  }
}

// Each start gets a home of its own, so data folders and web storage never leak
// between tests or into the developer's own.
// A `home` given is kept for the next start (the caller removes it).
export function startProgram({ env = {}, args = [], home: givenHome } = {}) {
  const home = givenHome ?? fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
  const child = spawn(binary, args, {
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local/share'), XDG_CACHE_HOME: path.join(home, '.cache'), ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  child.stdout.on('data', (chunk) => { stdout += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    home,
    exited,
    output: () => ({ stdout, stderr }),
    waitForWindow: (title, timeoutSeconds = 30) => waitForWindow(title, timeoutSeconds, child.pid),
    async stop() {
      const helpers = processTree(child.pid).slice(1);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const result = await Promise.race([exited, sleep(5000).then(() => null)]);
      if (!result) child.kill('SIGKILL');
      await endProcesses(helpers);
      if (!givenHome) removeFolder(home);
    },
  };
}

// Waits for a visible window with this exact title and returns its X id. With a process
// id, only that process's windows count (other tests may have windows of the same title).
// Polls rather than using xdotool's --sync, which fails when another test's window
// vanishes during the search.
export async function waitForWindow(title, timeoutSeconds = 30, pid = undefined) {
  const byProcess = pid === undefined ? [] : ['--pid', String(pid)];
  const deadline = Date.now() + timeoutSeconds * 1000;
  for (;;) {
    try {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', ...byProcess, '--name', `^${title}$`]);
      const found = stdout.trim().split('\n')[0];
      if (found) return found;
    } catch {
      // nothing found yet, or a window vanished while xdotool looked at it
    }
    if (Date.now() > deadline) throw new Error(`no visible window "${title}" after ${timeoutSeconds} s`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// Runs an X query on a window found by `find`, looking the window up again when the
// query meets an id that no longer exists: under load the toolkit was seen to replace
// a fresh window's native window once, seconds after it first showed.
export async function onWindow(find, query, attempts = 10) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await query(await find());
    } catch (error) {
      if (attempt >= attempts || !/BadWindow|Bad Drawable|No such window|no window with/.test(error.message)) throw error;
      await sleep(200);
    }
  }
}

export async function windowGeometry(windowId) {
  const { stdout } = await run('xwininfo', ['-id', windowId]);
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { width: read('Width'), height: read('Height'), x: read('Absolute upper-left X'),
    y: read('Absolute upper-left Y') };
}

// The smallest size the window asks the window manager to keep, and its icon's size.
export async function windowHints(windowId) {
  const { stdout } = await run('xprop', ['-id', windowId, 'WM_NORMAL_HINTS', '_NET_WM_ICON']);
  const minimum = /minimum size: (\d+) by (\d+)/.exec(stdout);
  const icon = /Icon \((\d+) x (\d+)\)/.exec(stdout);
  return {
    minimum: minimum ? { width: Number(minimum[1]), height: Number(minimum[2]) } : null,
    icon: icon ? { width: Number(icon[1]), height: Number(icon[2]) } : null,
  };
}

export async function screenSize() {
  const { stdout } = await run('xwininfo', ['-root']);
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { width: read('Width'), height: read('Height') };
}

// Captures the screen and crops it to the window: asking ImageMagick for the window
// itself fails now and then under Xvfb ("no window with specified ID") while the
// toolkit is still settling the window, whereas the root window is always there.
export async function screenshot(windowId, name) {
  fs.mkdirSync(outputDir, { recursive: true });
  const file = path.join(outputDir, `${name}.png`);
  const { width, height, x, y } = await windowGeometry(windowId);
  await run('timeout', ['20', 'import', '-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', file]);
  return file;
}

// How many distinct colours a picture holds.
export async function colourCount(file) {
  const { stdout } = await run('identify', ['-format', '%k', file]);
  return Number(stdout.trim());
}

// A window not painted yet is one flat colour (black under Xvfb); a painted page, with
// its text and shading, has hundreds.
export const PAINTED_COLOURS = 16;

// Takes screenshots of the window until one shows a painted window, for at most
// `timeoutMs`; a fixed wait is too short under load and too long otherwise. `window` is
// an X id, or a function that finds it: the window is then looked up again after a
// capture failed, since the toolkit may still be replacing its native window.
export async function screenshotWhenPainted(window, name, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let problem = '';
  for (;;) {
    try {
      const windowId = typeof window === 'function' ? await window() : window;
      const file = await screenshot(windowId, name);
      const colours = await colourCount(file);
      if (colours >= PAINTED_COLOURS) return file;
      problem = `the window still shows ${colours} colour(s) (${file})`;
    } catch (error) {
      problem = error.message;
    }
    if (Date.now() > deadline) throw new Error(`no painted window after ${timeoutMs / 1000} s: ${problem}`);
    await sleep(250);
  }
}
