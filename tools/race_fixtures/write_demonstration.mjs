#!/usr/bin/env node
// Writes the demonstration session the program carries; with --check, only tells
// whether the committed file still matches what the generator makes.
//   node tools/race_fixtures/write_demonstration.mjs [--check] [file]

import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDemonstrationText } from './demonstration.mjs';

export const DEMONSTRATION_FILE = resolve(dirname(fileURLToPath(import.meta.url)), '../../src/lib/commands/demo_session.json');

const args = process.argv.slice(2);
const check = args.includes('--check');
const file = args.find((arg) => !arg.startsWith('--')) ?? DEMONSTRATION_FILE;
const text = buildDemonstrationText();
if (check) {
  const committed = readFileSync(file);
  if (!committed.equals(Buffer.from(text))) {
    console.error(`${file} differs from what the generator makes; run write_demonstration.mjs`);
    process.exit(1);
  }
} else {
  writeFileSync(file, text);
  console.log(`${file}: ${Buffer.byteLength(text)} bytes`);
}
