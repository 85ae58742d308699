// Hostile files through every entry the page reads them by: a session file (the file
// input, the native dialogs, "snapshot.json", the replay dialog), a CSV, the replay
// backup, the live backup, the race archive and the configuration import. Each case is
// refused with a French text or loaded; either way nothing throws, no prototype changes,
// a refusal leaves the session shown as it was, and what is loaded reads through the
// tower and every view (tests/page/fuzz/entries.mjs runs each entry as the page does).
// The fuzzer's findings join this table.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import Papa from 'papaparse';
import { raceState } from '../../../frontend/src/core/race_state.js';
import { lapHistory } from '../../../frontend/src/logic/lap_history.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { prepareReplay } from '../../../frontend/src/logic/replay.js';
import { checkSessionFile, parseCsvSession } from '../../../frontend/src/logic/session_files.js';
import { entryNamed, runEntry, sessionSeedValues } from '../fuzz/entries.mjs';

console.warn = () => {};

const entry = (name) => entryNamed(name);
// JSON written out, so "__proto__" members are own keys as in a parsed file.
const parsed = (text) => JSON.parse(text);
const hostileObject = () => parsed('{"toString":1}');
const nested = (depth) => `${'['.repeat(depth)}${']'.repeat(depth)}`;

// A session as the race-fixture generator and the demonstration give it, changed.
function session(change, seed = 0) {
  const value = sessionSeedValues()[seed];
  change(value);
  return value;
}

// The reproductions and the fuzzer's findings, as changes of a real-shaped session.
// expect: 'loaded' or a pattern of the refusal's text; then what the loaded session holds.
const SESSION_CASES = [
  {
    name: 'a "__proto__" column (the pollution of every array)',
    value: () => parsed('{"cols":{"n":["1","1"],"lap":[1,1],"__proto__":[null,"X"]}}'),
    expect: 'loaded',
    // Replayed, it has nothing to play.
    replayed: /aucun passage chronométré/,
  },
  {
    name: 'columns named toString, valueOf and hasOwnProperty, a lap reported twice',
    value: () => session((s) => {
      for (const name of ['toString', 'valueOf', 'hasOwnProperty']) s.cols[name] = s.cols.i1.slice();
    }, 3),
    expect: 'loaded',
    holds: (view) => assert.deepEqual(Object.keys(view.snapshot.cols).filter((key) => /^(toString|valueOf|hasOwnProperty)$/.test(key)), []),
  },
  {
    name: 'a column of a name no edition writes',
    value: () => session((s) => { s.cols.vitesse_vent = s.cols.i5.map(String); }),
    expect: 'loaded',
    holds: (view) => assert.equal(Object.hasOwn(view.snapshot.cols, 'vitesse_vent'), false),
  },
  {
    name: 'a finished race whose flag history is an object',
    value: () => session((s) => { Object.assign(s.race, { flag: 'STOP', remaining: '00:00:00' }); s.flagHistory = {}; }),
    expect: 'loaded',
    holds: (view) => assert.equal(view.snapshot.flagHistory, undefined),
  },
  {
    name: 'a sector time that is an object',
    value: () => session((s) => { s.cols.i4[2] = parsed('{"toString":null}'); }),
    expect: /temps non numérique dans la colonne i4 \(passage 3\)/,
  },
  {
    name: 'a bike number that is an object',
    value: () => session((s) => { s.cols.n[4] = hostileObject(); }),
    expect: /numéro de moto illisible \(passage 5\)/,
  },
  {
    name: 'a session tag that is an object',
    value: () => session((s) => { s.cols.ses = s.cols.n.map((n, i) => (i === 1 ? hostileObject() : 'Q1')); }),
    expect: /nom de séance illisible dans la colonne ses \(passage 2\)/,
  },
  {
    name: 'header, bike and rider texts that are objects',
    value: () => session((s) => {
      s.race.name = hostileObject();
      s.race.flag = hostileObject();
      s.bikes[0].team = hostileObject();
      s.bikes[1].drivers = [hostileObject(), 'MARTIN Paul'];
      s.bikes[2].pos = '1';
    }),
    expect: 'loaded',
    holds: (view) => {
      assert.equal(view.snapshot.race.name, undefined);
      assert.equal(view.snapshot.bikes[0].team, undefined);
      assert.deepEqual(view.snapshot.bikes[1].drivers, ['', 'MARTIN Paul']);
    },
  },
  {
    name: 'pit events and flag changes holding objects',
    value: () => session((s) => {
      s.pitEvents.push(parsed('{"n":{"toString":1},"lap":2,"ses":{"toString":1}}'), 7, null);
      s.flagHistory.push(parsed('{"flag":{"toString":1},"t":{"valueOf":1}}'));
    }),
    expect: 'loaded',
    holds: (view) => assert.ok(view.snapshot.pitEvents.every((event) => event.ses === undefined)),
  },
  {
    name: 'bikes numbered __proto__, constructor and toString',
    value: () => session((s) => {
      ['__proto__', 'constructor', 'toString'].forEach((name, i) => {
        s.cols.n = s.cols.n.map((n) => (String(n) === String(s.bikes[i].number) ? name : n));
        s.bikes[i].number = name;
      });
    }),
    expect: 'loaded',
    holds: (view) => assert.ok(view.entries.some((item) => item.number === 'constructor')),
  },
  {
    name: 'a member named partials that is not a list (a finding of the fuzzer)',
    value: () => session((s) => { s.partials = 7; }),
    expect: 'loaded',
  },
  {
    name: 'a lap number no race reaches',
    value: () => session((s) => { s.cols.lap[7] = 1e21; }),
    expect: /tour 1e\+21 hors limites \(passage 8\)/,
  },
  {
    name: 'laps a hundred thousand apart (the lap history walked every lap between)',
    value: () => session((s) => { s.cols.lap = s.cols.lap.map((lap, i) => (i >= s.cols.lap.length - 4 ? 100000 - i : lap)); }),
    expect: 'loaded',
    holds: (view) => {
      const started = performance.now();
      lapHistory(view, view.entries.map((item) => item.number), { count: 10 });
      assert.ok(performance.now() - started < 500, 'the laps between are not walked');
    },
  },
  {
    name: 'notes nested deeper than a file may',
    value: () => session((s) => { s.notes = { stop: parsed(nested(200)) }; }),
    expect: /plus de 127 niveaux d'imbrication/,
  },
];

test('hostile session files through the file, snapshot and replay entries: refused with a text or loaded, nothing else', () => {
  for (const item of SESSION_CASES) {
    const answer = runEntry(entry('session_file'), item.value());
    if (item.expect === 'loaded') {
      assert.deepEqual(answer, { loaded: true }, item.name);
      item.holds?.(loadRaceData(checkSessionFile(item.value()).document).view);
    } else {
      assert.match(answer.refused ?? '', item.expect, item.name);
    }
    // The same session inside a replay backup: the resume after a restart reads it as a file.
    const backup = runEntry(entry('replay_backup'), backupHolding(item.value()));
    const replayed = item.replayed ?? item.expect;
    if (replayed === 'loaded') assert.deepEqual(backup, { loaded: true }, `backup: ${item.name}`);
    else assert.match(backup.refused ?? '', replayed, `backup: ${item.name}`);
  }
  assert.equal([][0], undefined);
  assert.equal(Object.prototype.toString.call([]), '[object Array]');
});

// A real replay backup with its session replaced (and its identity made to match, so
// the session itself is what is checked).
function backupHolding(value) {
  const [seed] = entry('replay_backup').seeds();
  const backup = JSON.parse(seed);
  const checked = checkSessionFile(structuredClone(value));
  if (!checked.error) backup.identity = { ...backup.identity, key: prepareReplay(checked.document).replay?.identity.key ?? null };
  backup.session = value;
  return JSON.stringify(backup);
}

const [replaySeed] = entry('replay_backup').seeds();
const [liveSeed] = entry('live_backup').seeds();
const [archiveSeed] = entry('archive').seeds();
const [settingsSeed] = entry('settings_import').seeds();
const edited = (text, change) => {
  const value = JSON.parse(text);
  change(value);
  return JSON.stringify(value);
};

// [entry, case, text, expected: 'loaded' or a pattern of the refusal]
const TEXT_CASES = [
  ['csv', 'separators only', ';;;\n;;;\n', /aucune ligne ne nomme les colonnes/],
  ['csv', 'commas only', ',,,', /aucune ligne ne nomme les colonnes/],
  ['csv', 'a header naming a column twice', 'n;lap;t;temps\n7;1;140;141\n', /deux colonnes de la première ligne désignent t/],
  ['csv', 'columns named after inherited properties', 'n;lap;toString;__proto__;constructor\n7;1;a;b;c\n7;2;a;b;c\n', 'loaded'],
  ['csv', 'a lap number no race reaches (a finding of the fuzzer)', 'N°;Tour;Temps\n7;1;140,2\n7;999999999999999999999;141\n', /hors limites/],
  ['csv', 'a rider named __proto__', 'n;lap;t;pilote\n7;1;140;__proto__\n7;2;141;toString\n', 'loaded'],
  ['replay_backup', 'a version that is an object', edited(replaySeed, (b) => { b.version = hostileObject(); }), /version inconnue/],
  ['replay_backup', 'an identity that is an object', edited(replaySeed, (b) => { b.identity = hostileObject(); }), /ne correspond pas/],
  ['replay_backup', 'nested too deep', nested(128), /plus de 127 niveaux/],
  ['live_backup', 'a version that is an object', edited(liveSeed, (b) => { b.version = hostileObject(); }), /version de sauvegarde inconnue/],
  ['live_backup', 'a session named by objects', edited(liveSeed, (b) => { b.session.source = hostileObject(); }), /séance de la sauvegarde illisible/],
  ['live_backup', 'a newer edition\'s', edited(liveSeed, (b) => { b.version = 2; }), /version de sauvegarde inconnue/],
  ['live_backup', 'notes under inherited names', edited(liveSeed, (b) => { b.notes = parsed('{"__proto__":{"x":1},"toString":{"7":{"1":"a"}}}'); }), 'loaded'],
  ['archive', 'a version that is an object', edited(archiveSeed, (a) => { a.version = hostileObject(); }), /version inconnue\.$/],
  ['archive', 'races whose fields are objects', edited(archiveSeed, (a) => { a.races[0].event = hostileObject(); a.races[1].teams = [hostileObject(), null]; }), 'loaded'],
  ['archive', 'nested too deep', nested(200), /plus de 127 niveaux/],
  ['settings_import', 'a version that is an object', edited(settingsSeed, (c) => { c.version = hostileObject(); }), /configuration/],
  ['settings_import', 'values that are objects, keys that reach prototypes',
    edited(settingsSeed, (c) => { c.settings = parsed('{"theme":{"toString":1},"lang":{"valueOf":1},"__proto__":{"x":1},"constructor":1,"myTeam":[{"toString":1}]}'); }), 'loaded'],
  ['settings_import', 'nested too deep', nested(128), /plus de 127 niveaux/],
];

test('hostile CSV, backups, archives and configurations: refused with a text or loaded, nothing else', () => {
  for (const [name, what, text, expected] of TEXT_CASES) {
    const answer = runEntry(entry(name), text);
    if (expected === 'loaded') assert.deepEqual(answer, { loaded: true }, `${name}: ${what}`);
    else assert.match(answer.refused ?? '', expected, `${name}: ${what}`);
  }
  assert.equal(raceState.view().snapshot.cols.toString, undefined, 'the columns have no prototype');
});

// Two files of under a megabyte that took seconds: a new rider on every row of a CSV
// (16 s), one bike's laps in descending order (4 s). Each is read in about the time of
// the same file in its easy form (one rider; laps in order), where a quadratic read
// takes many times that.
test('a CSV naming a new rider on every row and laps in descending order read in near-linear time', () => {
  const csv = (rows, rider) => ['n;lap;t;pilote', ...Array.from({ length: rows }, (_, i) => `7;${i + 1};140,5;PILOTE${rider(i)} Jean`)].join('\n');
  const laps = (count, lap) => {
    const column = Array.from({ length: count }, (_, i) => lap(i, count));
    return JSON.stringify({ race: { name: 'Course' }, bikes: [{ number: 7 }], cols: { n: column.map(() => 7), lap: column, t: column.map(() => 140.5) } });
  };
  const files = {
    riders: [csv(28000, (i) => i), csv(28000, () => 1)],
    laps: [laps(60000, (i, count) => count - i), laps(60000, (i) => i + 1)],
  };
  const read = {
    riders: (text) => {
      const { document, error } = parseCsvSession(text, 'pilotes.csv', Papa);
      assert.equal(error, undefined);
      return loadRaceData(document).view;
    },
    laps: (text) => loadRaceData(checkSessionFile(JSON.parse(text)).document).view,
  };
  for (const [name, [hard, easy]] of Object.entries(files)) {
    assert.ok(hard.length > 770_000 && hard.length < 1_000_000, `${name}: ${hard.length} bytes`);
    // Taken in turns, the fastest of three each, so a busy machine slows both alike.
    const fastest = [Infinity, Infinity];
    for (let i = 0; i < 3; i += 1) {
      [hard, easy].forEach((text, k) => {
        const started = performance.now();
        read[name](text);
        fastest[k] = Math.min(fastest[k], performance.now() - started);
      });
    }
    const [hardMs, easyMs] = fastest;
    assert.ok(hardMs < easyMs * 4 + 300, `${name}: ${hardMs.toFixed(0)} ms, against ${easyMs.toFixed(0)} ms in the easy form`);
  }
  const view = read.laps(laps(1000, (i, count) => count - i));
  const [only] = view.entries;
  assert.deepEqual(only.laps.slice(0, 3), [1, 2, 3], 'the laps in order');
  assert.equal(view.snapshot.cols.lap[only.rows[0]], 1, 'each lap with its own passing');
  const riders = read.riders(csv(5, (i) => i % 2));
  assert.deepEqual([riders.snapshot.bikes[0].drivers, [...riders.snapshot.cols.di]], [['PILOTE0 Jean', 'PILOTE1 Jean'], [1, 2, 1, 2, 1]]);
});
