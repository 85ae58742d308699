// Starts the real program on the X display the test runs under (xvfb-run),
// waits for its window and takes screenshots of it.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const binary = process.env.QV_BINARY ?? path.resolve('build/qiro-vantor');
export const outputDir = process.env.QV_TEST_OUTPUT ?? path.resolve('build/test-output');

// Each start gets a home of its own, so data folders and web storage never leak
// between tests or into the developer's own.
export function startProgram({ env = {}, args = [] } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-home-'));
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
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      const result = await Promise.race([exited, new Promise((r) => setTimeout(r, 5000, null))]);
      if (!result) child.kill('SIGKILL');
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// Waits for a visible window with this exact title and returns its X id.
export async function waitForWindow(title, timeoutSeconds = 30) {
  const { stdout } = await run('timeout', [String(timeoutSeconds), 'xdotool', 'search', '--sync', '--onlyvisible',
    '--name', `^${title}$`]);
  return stdout.trim().split('\n')[0];
}

export async function windowGeometry(windowId) {
  const { stdout } = await run('xwininfo', ['-id', windowId]);
  const read = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { width: read('Width'), height: read('Height') };
}

export async function screenshot(windowId, name) {
  fs.mkdirSync(outputDir, { recursive: true });
  const file = path.join(outputDir, `${name}.png`);
  await run('import', ['-window', windowId, file]);
  return file;
}
