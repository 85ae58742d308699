import { test } from 'node:test';
import assert from 'node:assert/strict';
import { onWindow, screenSize, screenshotWhenPainted, startProgram, windowGeometry, windowHints } from './support/program.mjs';

test('the program opens its main window as a user starts it', async () => {
  const program = startProgram();
  try {
    const findWindow = () => program.waitForWindow('Qiro Vantor');
    const { width, height } = await onWindow(findWindow, windowGeometry);
    assert.ok(width >= 1200 && height >= 700, `window is ${width}x${height}`);
    await screenshotWhenPainted(findWindow, 'e2e-main-window');
    assert.equal(program.child.exitCode, null, `the program ended: ${program.output().stderr}`);
  } finally {
    await program.stop();
  }
});

test('the main window opens centred at 1600 x 960, keeps 1200 x 700 at least and shows its icon', async () => {
  const program = startProgram();
  try {
    const findWindow = () => program.waitForWindow('Qiro Vantor');
    const geometry = await onWindow(findWindow, windowGeometry);
    const screen = await screenSize();
    assert.deepEqual({ width: geometry.width, height: geometry.height }, { width: 1600, height: 960 });
    assert.deepEqual({ x: geometry.x, y: geometry.y },
      { x: (screen.width - 1600) / 2, y: (screen.height - 960) / 2 });
    assert.deepEqual(await onWindow(findWindow, windowHints),
      { minimum: { width: 1200, height: 700 }, icon: { width: 32, height: 32 } });
    assert.equal(program.child.exitCode, null, `the program ended: ${program.output().stderr}`);
  } finally {
    await program.stop();
  }
});
