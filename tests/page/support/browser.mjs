// Shared harness for the page's browser tests: serves the program's asset table on
// 127.0.0.1, drives Debian's Chromium with playwright-core, injects a fake native
// bridge (scripted answers, recorded calls) and fails a test on any console error,
// page error or content-security-policy violation.
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const buildDir = process.env.QV_BUILD_DIR ?? path.resolve('build');
export const outputDir = process.env.QV_TEST_OUTPUT ?? path.join(buildDir, 'test-output');
const assetServer = path.join(buildDir, 'qv-asset-server');

// Serves the page through the program's own asset table and serving code: the native
// qv-asset-server on 127.0.0.1 answers every request with the program's status, type
// and headers, the content-security policy with its script hashes included. Given a
// folder, the server builds a table from it at start, exactly as the build does.
// Origins of the program's own page (its real bundle): pages opened there start past the
// terms gate, as for a user who accepted the agreement, unless a test asks otherwise.
const programOrigins = new Set();

export async function startServer(root) {
  const child = spawn(assetServer, root === undefined ? [] : ['--web', root], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const origin = await new Promise((resolve, reject) => {
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (output.includes('\n')) resolve(output.split('\n')[0].trim());
    });
    child.on('error', reject);
    exited.then((code) => reject(new Error(`qv-asset-server ended before listening (${code})`)));
  });
  programOrigins.add(origin);
  return {
    origin,
    async close() {
      programOrigins.delete(origin);
      // The server ends when its standard input closes.
      child.stdin.end();
      const ended = await Promise.race([exited.then(() => true), new Promise((r) => setTimeout(r, 5000, false))]);
      if (!ended) child.kill('SIGKILL');
    },
  };
}

function chromiumPath() {
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// args: further command-line switches (a host-resolver rule, a pinned certificate).
export async function launchBrowser({ args = [] } = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath(),
    headless: true,
    viewport: { width: 1600, height: 960 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-quic', ...args],
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// The fake bridge speaks the page's side of the native channel: window.__QV_NATIVE__.
// `answers` maps a command name to {value} or {error}; unknown commands reject with
// the channel's "Command <name> not found".
function installFakeBridge({ answers }) {
  const calls = [];
  const listeners = new Map();
  window.__qvFake = {
    calls,
    // source: the sender as the native side names it ({window, origin}), none by default.
    emit(event, payload, source = undefined) {
      for (const callback of listeners.get(event) ?? []) callback({ event, payload, ...(source ? { source } : {}) });
    },
  };
  window.__QV_NATIVE__ = {
    invoke(name, args = {}) {
      calls.push({ name, args });
      const answer = answers[name];
      if (!answer) return Promise.reject(`Command ${name} not found`);
      return 'error' in answer ? Promise.reject(answer.error) : Promise.resolve(answer.value);
    },
    listen(event, callback) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(callback);
      return Promise.resolve(() => listeners.set(event, listeners.get(event).filter((c) => c !== callback)));
    },
  };
}

function acceptTerms(record) {
  try {
    if (localStorage.getItem('qv.termsAccepted') === null) localStorage.setItem('qv.termsAccepted', record);
  } catch {
    // a page of another origin, or storage refused: the gate shows, as it would there
  }
}

function watchViolations() {
  window.__qvViolations = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    window.__qvViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
  });
}

// Opens a page with the fake bridge (unless bridge is false) and error watch; with
// freshStorage, on an empty local storage (the tests of one file share a profile).
// Call `finish()` at the end: it asserts that nothing went wrong and closes the page.
// script: [function, argument] run after the fake bridge is in place, before the page's
// own (a test that answers some commands as they come).
// terms: false opens the program's own page on whatever its storage holds (the gate shows
// on a fresh one).
export async function openPage(browser, url, { answers = {}, bridge = true, freshStorage = false, script = null, terms = true } = {}) {
  const page = await browser.context.newPage();
  const problems = [];
  page.on('console', (message) => {
    // Chromium asks for /favicon.ico on its own; that request is not the page's.
    if (message.location().url.endsWith('/favicon.ico')) return;
    if (message.type() === 'error') problems.push(`console: ${message.text()} (${message.location().url})`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  await page.addInitScript(watchViolations);
  if (bridge) await page.addInitScript(installFakeBridge, { answers });
  if (script) await page.addInitScript(...script);
  if (terms && programOrigins.has(new URL(url).origin)) {
    await page.addInitScript(acceptTerms, JSON.stringify({ version: '1.0', date: '2026-10-21T08:00:00.000Z' }));
  }
  await page.goto(url);
  if (freshStorage) {
    await page.evaluate(() => localStorage.clear());
    await page.reload();
  }
  return {
    page,
    problems,
    calls: () => page.evaluate(() => window.__qvFake?.calls ?? []),
    async screenshot(name) {
      fs.mkdirSync(outputDir, { recursive: true });
      await page.screenshot({ path: path.join(outputDir, `${name}.png`) });
    },
    async finish() {
      const violations = await page.evaluate(() => window.__qvViolations ?? []);
      await page.close();
      return [...problems, ...violations.map((v) => `policy violation: ${v}`)];
    },
  };
}
