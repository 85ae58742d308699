import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { screenshot, startProgram, waitForWindow, windowGeometry } from './support/program.mjs';

test('the program opens its main window as a user starts it', async () => {
  const program = startProgram();
  try {
    const windowId = await waitForWindow('Qiro Vantor');
    const { width, height } = await windowGeometry(windowId);
    assert.ok(width >= 1200 && height >= 700, `window is ${width}x${height}`);
    // Give the web view a moment to paint before the screenshot.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const file = await screenshot(windowId, 'e2e-main-window');
    assert.ok(fs.statSync(file).size > 0);
  } finally {
    await program.stop();
  }
});
