// Mutation fuzzing of the page's entries for outside files (tests/page/fuzz/entries.mjs),
// run by scripts/fuzz.sh beside the native libFuzzer targets. Each target starts from
// its seeds (the demonstration and the race-fixture generator's sessions in the form
// each entry reads) and keeps the inputs that reached an answer not seen before, as a
// small corpus; an input that throws, breaks an entry's promise or takes longer than
// the limit is a finding, written to <findings>/page_<target>/ once per kind of failure
// and counted, like the native targets' findings, until it is removed.
//
//   node tests/page/fuzz/fuzz.mjs [--seconds N] [--runs N] [--seed S] [--findings DIR] [target...]
//   node tests/page/fuzz/fuzz.mjs --replay FILE      runs one finding again and shows what it does
//
// Prints per target, as the native targets do: its name, runs, executions per second
// and findings. The exit status is non-zero when anything was found.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { once } from 'node:events';
import { Worker } from 'node:worker_threads';
import { Random } from '../../../tools/race_fixtures/random.mjs';
import { mutateText, mutateValue } from './mutate.mjs';

// The page reports refusals as problems, which write to the console: silenced before the
// page's modules load (the settings report the missing storage as they load).
console.warn = () => {};
const { ENTRIES, entryNamed, runEntry } = await import('./entries.mjs');

const SLOW_MS = 5000;
// An input still running after this long has hung the page: the watchdog keeps it and ends the run.
const HANG_MS = 60000;
const MAX_INPUT = 2 * 1024 * 1024;
const CORPUS_MAX = 300;

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    seconds: { type: 'string', default: '60' },
    runs: { type: 'string' },
    seed: { type: 'string' },
    findings: { type: 'string', default: path.resolve('build-fuzz/findings') },
    replay: { type: 'string' },
  },
});

// An answer's kind, for the corpus: the refusal's text without its figures.
function signature(answer) {
  return answer.loaded ? 'loaded' : String(answer.refused).replace(/\d+/g, '#').slice(0, 120);
}

// A finding's kind: its message and the first place it was thrown from.
function failureKind(error) {
  const where = String(error?.stack ?? '').split('\n').find((line) => line.includes('frontend/src/')) ?? '';
  return `${String(error?.message ?? error).replace(/\d+/g, '#').slice(0, 160)} ${where.trim()}`;
}

function inputText(entry, input) {
  return entry.input === 'value' ? JSON.stringify(input) : input;
}

function mutated(rng, entry, input) {
  if (entry.input === 'value') return mutateValue(rng, structuredClone(input));
  return mutateText(rng, input, { csv: entry.name === 'csv' });
}

function writeFinding(folder, entry, text, error, ms) {
  fs.mkdirSync(folder, { recursive: true });
  const hash = crypto.createHash('sha1').update(text).digest('hex').slice(0, 16);
  const file = path.join(folder, `${hash}.json`);
  const message = error ? String(error.stack ?? error) : `${ms.toFixed(0)} ms for ${text.length} characters`;
  fs.writeFileSync(file, `${JSON.stringify({ target: entry.name, input: entry.input, text, message }, null, 1)}\n`);
  return file;
}

// A synchronous hang cannot be interrupted from inside: a watchdog thread is told of each
// input (its text copied into shared memory, with the moment it started) and, when one
// runs past HANG_MS, writes it as a finding, prints the target's line and ends the process.
async function startWatchdog(findings) {
  // [started, bytes of the target's name, bytes of the input], then the name and the input.
  const shared = new SharedArrayBuffer(24 + MAX_INPUT * 3);
  const header = new Float64Array(shared, 0, 3);
  const bytes = new Uint8Array(shared, 24);
  const source = `
    const { workerData: { shared, findings, hangMs } } = require('node:worker_threads');
    const fs = require('node:fs');
    const path = require('node:path');
    const header = new Float64Array(shared, 0, 3);
    const bytes = new Uint8Array(shared, 24);
    const read = (from, to) => Buffer.from(bytes.slice(from, to)).toString('utf8');
    setInterval(() => {
      const [started, nameBytes, inputBytes] = header;
      if (!started || Date.now() - started < hangMs) return;
      const { target, input } = JSON.parse(read(0, nameBytes));
      const folder = path.join(findings, 'page_' + target);
      fs.mkdirSync(folder, { recursive: true });
      const finding = { target, input, text: read(nameBytes, nameBytes + inputBytes), message: 'still running after ' + hangMs + ' ms' };
      fs.writeFileSync(path.join(folder, 'hang-' + Date.now() + '.json'), JSON.stringify(finding));
      fs.writeSync(1, ('page_' + target).padEnd(20) + ' ' + '0'.padStart(12) + ' ' + '0'.padStart(10) + '  1 (hung, see ' + folder + ')' + String.fromCharCode(10));
      process.kill(process.pid, 'SIGKILL');
    }, 1000);
  `;
  const worker = new Worker(source, { eval: true, workerData: { shared, findings, hangMs: HANG_MS } });
  // Started before the first input; unreferenced, it never keeps the process alive.
  await once(worker, 'online');
  worker.unref();
  const encoder = new TextEncoder();
  return {
    running(entry, text) {
      const name = encoder.encodeInto(JSON.stringify({ target: entry.name, input: entry.input }), bytes).written;
      header[1] = name;
      header[2] = encoder.encodeInto(text, bytes.subarray(name)).written;
      header[0] = Date.now();
    },
    done() {
      header[0] = 0;
    },
  };
}

function fuzzTarget(entry, { seconds, runs, rng, findings, watchdog }) {
  const seeds = entry.seeds().map((seed) => (entry.input === 'value' ? seed : String(seed)));
  const corpus = [...seeds];
  const seen = new Set();
  const kinds = new Set();
  for (const seed of seeds) {
    const answer = runEntry(entry, entry.input === 'value' ? structuredClone(seed) : seed);
    seen.add(signature(answer));
  }
  const started = performance.now();
  let done = 0;
  while ((runs === null || done < runs) && performance.now() - started < seconds * 1000) {
    let text;
    try {
      // Half the time from a seed: most kept inputs are refusals, whose mutations are refused too.
      const from = rng.below(2) ? seeds[rng.below(seeds.length)] : corpus[rng.below(corpus.length)];
      text = inputText(entry, mutated(rng, entry, from));
    } catch {
      // A mutation that grew past what a text can hold: the next one.
      continue;
    }
    if (text === undefined || text.length > MAX_INPUT) continue;
    done += 1;
    const before = performance.now();
    let answer = null;
    let error = null;
    watchdog.running(entry, text);
    try {
      answer = runEntry(entry, entry.input === 'value' ? JSON.parse(text) : text);
    } catch (thrown) {
      error = thrown;
    }
    watchdog.done();
    const ms = performance.now() - before;
    if (process.env.QV_FUZZ_TRACE && ms > 300) console.error(`[fuzz] page_${entry.name}: ${ms.toFixed(0)} ms, ${text.length} characters`);
    if (error || ms > SLOW_MS) {
      const kind = error ? failureKind(error) : 'slow';
      if (!kinds.has(kind)) {
        kinds.add(kind);
        const file = writeFinding(path.join(findings, `page_${entry.name}`), entry, text, error, ms);
        console.error(`[fuzz] page_${entry.name}: ${error ? String(error.message ?? error) : `slow (${ms.toFixed(0)} ms)`} (${file})`);
      }
      continue;
    }
    const kind = signature(answer);
    if (!seen.has(kind) && corpus.length < CORPUS_MAX) {
      seen.add(kind);
      corpus.push(entry.input === 'value' ? JSON.parse(text) : text);
    }
  }
  const elapsed = (performance.now() - started) / 1000;
  // As for the native targets, every finding kept counts until it is looked at and removed.
  const folder = path.join(findings, `page_${entry.name}`);
  const kept = fs.existsSync(folder) ? fs.readdirSync(folder).length : 0;
  return { runs: done, rate: Math.round(done / Math.max(elapsed, 0.001)), findings: kept };
}

function replay(file) {
  const finding = JSON.parse(fs.readFileSync(file, 'utf8'));
  const entry = entryNamed(finding.target);
  if (!entry) throw new Error(`no page target ${finding.target}`);
  const started = performance.now();
  try {
    const answer = runEntry(entry, entry.input === 'value' ? JSON.parse(finding.text) : finding.text);
    console.log(`${finding.target}: ${JSON.stringify(answer).slice(0, 300)} in ${(performance.now() - started).toFixed(0)} ms`);
    return 0;
  } catch (error) {
    console.log(`${finding.target}: ${error.stack ?? error}`);
    return 1;
  }
}

async function main() {
  if (options.replay) return replay(options.replay);
  const seconds = Number(options.seconds);
  const runs = options.runs === undefined ? null : Number(options.runs);
  const seed = options.seed ?? String(Date.now());
  const names = positionals.map((name) => name.replace(/^page_/, ''));
  const entries = names.length ? names.map((name) => entryNamed(name) ?? name) : ENTRIES;
  let failed = 0;
  const watchdog = await startWatchdog(options.findings);
  for (const entry of entries) {
    if (typeof entry === 'string') {
      console.log(`[fuzz] no target page_${entry}`);
      failed = 1;
      continue;
    }
    const rng = new Random(`${seed} ${entry.name}`);
    let result;
    try {
      result = fuzzTarget(entry, { seconds, runs, rng, findings: options.findings, watchdog });
    } catch (error) {
      // A seed the entry refuses to read is a fault of the entry, not of an input.
      console.error(`[fuzz] page_${entry.name}: ${error.stack ?? error}`);
      result = { runs: 0, rate: 0, findings: 1 };
    }
    if (result.findings) failed = 1;
    const name = `page_${entry.name}`;
    const note = result.findings ? ` (see ${path.join(options.findings, name)}; seed ${seed})` : '';
    console.log(`${name.padEnd(20)} ${String(result.runs).padStart(12)} ${String(result.rate).padStart(10)}  ${result.findings}${note}`);
  }
  return failed;
}

process.exitCode = await main();
