// The automatic alerts' detection: what each batch of race data raises against the
// state before it, from a baseline on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession } from '../../../tools/race_fixtures/index.mjs';
import { ALERT_KINDS, createAlertWatch } from '../../../frontend/src/logic/alerts.js';
import { historyOf } from '../../../frontend/src/logic/derived.js';
import { loadRaceData } from '../../../frontend/src/logic/race_data.js';
import { entryOf } from '../../../frontend/src/logic/view_data.js';
import { createReplayCursor, prepareReplay } from '../../../frontend/src/logic/replay.js';
import { checkSessionFile } from '../../../frontend/src/logic/session_files.js';
import { bikeLaps, columnsOf, sessionOf, stint } from '../support/race_fixtures.mjs';

const ALL_ON = Object.fromEntries(ALERT_KINDS.map((kind) => [kind, true]));
const RACE = { name: 'Race', flag: 'GREEN', session_type: 'race' };

function context(overrides = {}) {
  const watch = { pit: ['7'], rival: ['9'], pace: ['7'], pos: ['7'], ...overrides.watch };
  return { kinds: ALL_ON, lapTarget: 10, paceThreshold: 8, percent: 10, session: 1, ...overrides, watch };
}

// A session followed batch by batch as a live source brings it. steps: [{records,
// bikes, race}], each applied to the race data, then judged against the state before.
function follow(start, steps, options = {}) {
  const { data, view } = loadRaceData(sessionOf(start.records, { race: start.race ?? RACE, bikes: start.bikes, ...start.members }));
  const watch = createAlertWatch();
  watch.baseline(view, context(options.context?.(0)));
  return steps.map((step, i) => {
    const batch = { cols: columnsOf(step.records ?? []) };
    if (step.bikes) batch.bikes = step.bikes;
    if (step.race) batch.race = step.race;
    if (step.flagHistory) batch.flagHistory = step.flagHistory;
    if (step.raceControl) batch.raceControl = step.raceControl;
    const result = data.apply(batch);
    assert.equal(result.error, undefined);
    const found = watch.batch(result.view, context(options.context?.(i + 1)));
    return options.messages ? found : found.alerts.map((alert) => summary(alert));
  });
}

const summary = (alert) => {
  const { kind, number, laps, lap, from, to } = alert;
  if (kind === 'pit') return `pit ${number} ${laps}`;
  if (kind === 'rival') return `rival ${number} ${lap}`;
  if (kind === 'pace') return `pace ${number} ${lap}`;
  if (kind === 'pos') return `pos ${number} ${from}>${to}`;
  if (kind === 'best') return `best ${number} ${lap}`;
  return `flag ${from}>${to}`;
};

// Bike 7's laps first..last of 100 s each, after 5 laps of 100 s; race times summed.
const laps = (number, list) => bikeLaps(number, list);
const ofLaps = (records, first, last) => records.filter((record) => record.lap >= first && record.lap <= last);

test('the pit window fires on crossing the target, once per stint, lap jumps included; the baseline raises nothing', () => {
  const seven = laps('7', stint(1, 14, { t: 100 }));
  // [what the baseline holds (laps), then the laps of each batch] → alerts of each batch
  const cases = [
    ['9 → 10 crosses the target of 10', 9, [[10, 10], [11, 11]], [['pit 7 10'], []]],
    ['8 → 12 in one batch (a catch-up) fires once', 8, [[9, 12], [13, 13]], [['pit 7 12'], []]],
    ['a baseline already past the target raises nothing', 12, [[13, 13], [14, 14]], [[], []]],
    ['exactly at the target at the baseline: nothing, as it was crossed before', 10, [[11, 11]], [[]]],
  ];
  for (const [name, held, batches, expected] of cases) {
    const found = follow({ records: ofLaps(seven, 1, held) }, batches.map(([from, to]) => ({ records: ofLaps(seven, from, to) })),
      { context: () => context({ kinds: { pit: true } }) });
    assert.deepEqual(found, expected, name);
  }
});

test('a pace drop beyond the threshold, not at it; once per stint until the pace recovers; pit and neutralised laps are not judged', () => {
  // Five laps at 100 s set the recent pace; then the laps of each case, one a batch. A
  // lap is judged when the next one is in: the alerts of a case's laps, lap by lap.
  const run = (times, extra = {}) => {
    const all = [...times, 100];
    const records = laps('7', [...stint(1, 5, { t: 100 }), ...all.map((fields, i) => ({ lap: 6 + i, ...(typeof fields === 'number' ? { t: fields } : fields) }))]);
    return follow({ records: ofLaps(records, 1, 5), members: extra.members }, all.map((_, i) => ({ records: ofLaps(records, 6 + i, 6 + i), ...(extra.steps?.[i] ?? {}) })),
      { context: () => context({ kinds: { pace: true } }) }).slice(1);
  };
  assert.deepEqual(run([108]), [[]], '8 % over is the threshold itself');
  assert.deepEqual(run([108.001]), [['pace 7 6']]);
  assert.deepEqual(run([109, 110, 100, 100, 115]), [['pace 7 6'], [], [], [], ['pace 7 10']], 'again only after a lap back at pace');
  assert.deepEqual(run([{ t: 130, pin: 1 }]), [[]], 'a lap into the pit lane');
  // The timing flags the stop on the lap after the in lap: the slow in lap is no drop.
  assert.deepEqual(run([{ t: 120 }, { t: 160, pin: 1, pout: 1, run: 2 }, { t: 111, run: 2 }]), [[], [], ['pace 7 8']], 'in and out laps are not judged, the next one is');
  // A Safety Car from 520 s: lap 6 (500–620 s) runs under it.
  const safetyCar = { flagHistory: [{ flag: 'GREEN', state: 'green', t: 0 }, { flag: 'SC', state: 'sc', t: 520 }], race: { ...RACE, flag: 'SC' } };
  assert.deepEqual(run([120], { steps: [safetyCar] }), [[]], 'a lap behind the Safety Car');
});

test('position, best lap and flag changes; an aberrant lap is no best; each kind switched off raises nothing', () => {
  const held = [...laps('7', stint(1, 11, { t: 100 })), ...laps('9', stint(1, 11, { t: 101 }))];
  const bikes = (seven, nine) => [{ number: '7', pos: seven, team: 'Ours' }, { number: '9', pos: nine, team: 'Rival' }];
  const start = { records: held, bikes: bikes(2, 1) };
  const next = (number, t) => ({ n: number, lap: 12, t, race: held.filter((record) => record.n === number).at(-1).race + t });
  const steps = [
    // Bike 7 passes bike 9 and sets the best lap; the flag goes to the Safety Car.
    { records: laps('7', [{ lap: 12, t: 99.5, race: next('7', 99.5).race }]), bikes: bikes(1, 2) },
    { records: [], race: { ...RACE, flag: 'SC' } },
    { records: [], race: { ...RACE, flag: 'GREEN' }, bikes: bikes(1, 2) },
    // A timing glitch of 55 s (under 80 % of the session's reference lap).
    { records: laps('9', [{ lap: 12, t: 55, race: next('9', 55).race }]) },
  ];
  assert.deepEqual(follow(start, steps), [['pos 7 2>1', 'best 7 12'], ['flag green>sc'], ['flag sc>green'], []]);
  for (const kind of ALERT_KINDS) {
    const off = { ...ALL_ON, [kind]: false };
    const found = follow(start, steps, { context: () => context({ kinds: off }) }).flat();
    assert.ok(!found.some((alert) => alert.startsWith(kind)), kind);
  }
  // The first best lap of a session beats nothing; the baseline's flag is no change.
  const fresh = follow({ records: [], race: { ...RACE, flag: 'SC' } }, [{ records: laps('7', stint(1, 1, { t: 100 })) }]);
  assert.deepEqual(fresh, [[]]);
});

test('a rival stop once per bike and stop, whatever the timing sends again; a newly watched bike starts from a baseline', () => {
  const nine = laps('9', [...stint(1, 6, { t: 100 }), { lap: 7, t: 130, pin: 1 }, { lap: 8, t: 150, pout: 1, run: 2 }, ...stint(9, 10, { t: 100, run: 2 })]);
  const at = (lap) => nine.filter((record) => record.lap === lap);
  const steps = [{ records: at(7) }, { records: at(7) }, { records: at(8) }, { records: at(9) }];
  assert.deepEqual(follow({ records: nine.filter((record) => record.lap <= 6) }, steps, { context: () => context({ kinds: { rival: true } }) }),
    [['rival 9 7'], [], [], []]);
  // Watched only from the third batch: the stop it made before is not news.
  const later = (i) => context({ kinds: { rival: true, pos: true }, watch: { rival: i >= 3 ? ['9'] : [], pos: i >= 3 ? ['9'] : [] } });
  assert.deepEqual(follow({ records: nine.filter((record) => record.lap <= 6) }, steps, { context: later }), [[], [], [], []]);
});

test('race-control messages new since the state before are told once, a restored one never', () => {
  const records = laps('7', stint(1, 3, { t: 100 }));
  const first = { id: 'm1', t: 50, text: 'Pénalité #12' };
  const found = follow({ records, members: { raceControl: [first] } }, [
    { records: [], raceControl: [first, { id: 'm2', t: 250, text: 'Drapeau jaune secteur 2' }] },
    { records: [], raceControl: [first, { id: 'm2', t: 250, text: 'Drapeau jaune secteur 2' }, { id: 'm3', t: 260, text: 'Vu', read: true }] },
  ], { messages: true });
  assert.deepEqual(found.map((batch) => batch.messages.map((message) => message.id)), [['m2'], []]);
});

test('the demonstration replayed at x60: a bounded number of alerts, none after the flag but the flag itself', () => {
  const demo = checkSessionFile(demonstrationSession()).document;
  const { replay } = prepareReplay(demo);
  const cursor = createReplayCursor(replay);
  const { data, view: start } = loadRaceData(cursor.seek(0));
  let view = start;
  const watch = createAlertWatch();
  const watched = { pit: ['30'], rival: ['21', '5'], pace: ['30', '21', '5'], pos: ['30', '21', '5'] };
  const options = context({ watch: watched, lapTarget: 28 });
  watch.baseline(start, options);
  const counts = Object.fromEntries(ALERT_KINDS.map((kind) => [kind, 0]));
  const afterFlag = [];
  for (let time = 60; !cursor.ended; time += 60) {
    const batch = cursor.advance(time);
    if (!batch) continue;
    view = data.apply(batch, { recorded: true }).view;
    const { alerts } = watch.batch(view, options);
    for (const alert of alerts) {
      counts[alert.kind] += 1;
      if (time > 28680 && alert.kind !== 'flag') afterFlag.push(summary(alert));
    }
  }
  // Bike 30 stops every 27 to 33 laps: its window of 28 laps opens in its long stints only.
  assert.ok(counts.pit >= 1 && counts.pit <= 6, `pit ${counts.pit}`);
  // Bikes 21 and 5 make seven stops each: every one is told once.
  const stops = ['21', '5'].reduce((sum, number) => sum + historyOf(view, entryOf(view, number)).stops.length, 0);
  assert.equal(stops, 14);
  assert.equal(counts.rival, stops);
  assert.ok(counts.best >= 2, `best ${counts.best}`);
  assert.equal(counts.flag, 1, 'the chequered flag');
  assert.deepEqual(afterFlag, []);
});

test('the voice keeps the latest few messages waiting: a burst is never read out minutes late', async () => {
  const spoken = [];
  globalThis.SpeechSynthesisUtterance = class { constructor(text) { this.text = text; } };
  globalThis.speechSynthesis = { speak: (utterance) => spoken.push(utterance), cancel: () => {}, getVoices: () => [] };
  const { speak, silence } = await import('../../../frontend/src/alerts/signal.js');
  for (let i = 1; i <= 7; i += 1) assert.equal(speak(`alerte ${i}`, { lang: 'en', volume: 0.6 }), true);
  // The first is being said; of the six after it, the last three wait.
  while (spoken.at(-1).onend) {
    const current = spoken.at(-1);
    const count = spoken.length;
    current.onend();
    if (spoken.length === count) break;
  }
  assert.deepEqual(spoken.map((utterance) => utterance.text), ['alerte 1', 'alerte 5', 'alerte 6', 'alerte 7']);
  assert.deepEqual([spoken[0].lang, spoken[0].volume], ['en-GB', 0.6]);
  speak('encore');
  silence();
  speak('après le silence');
  assert.equal(spoken.at(-1).text, 'après le silence');
  delete globalThis.speechSynthesis;
  delete globalThis.SpeechSynthesisUtterance;
  assert.equal(speak('sans synthèse'), false, 'without speech synthesis the voice does nothing');
});
