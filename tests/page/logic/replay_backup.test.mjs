// The replay backup: when it is written, what it holds, and what reading it back refuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { demonstrationSession, makeRace } from '../../../tools/race_fixtures/index.mjs';
import { prepareReplayFile } from '../../../frontend/src/logic/replay.js';
import { POSITION_EVERY_MS, backupText, createBackupWriter, readBackup } from '../../../frontend/src/replay/backup.js';
import { createPlayer } from '../../../frontend/src/replay/player.js';

console.warn = () => {};

const { replay: race } = prepareReplayFile(makeRace({ hours: 1, count: 12, classes: { EWC: 8, SST: 4 } }));
const { replay: demo } = prepareReplayFile(demonstrationSession());

function harness() {
  let now = 0;
  const frames = [];
  const saved = [];
  const player = createPlayer({ now: () => now, schedule: (tick) => { frames.push(tick); return () => frames.splice(frames.indexOf(tick), 1); } });
  const writer = createBackupWriter({ save: async (text) => { saved.push(JSON.parse(text)); return true; }, now: () => now });
  player.subscribe((status, event) => writer.hear(status, event));
  return {
    player, writer, saved,
    run(ms, step = 1000) {
      for (let until = now + ms; frames.length && now < until;) {
        now += step;
        frames.shift()();
      }
    },
  };
}

test('written at start and stop, the position rarely, never by the demonstration, whose start saves the replay it interrupts', async () => {
  const { player, writer, saved, run } = harness();
  player.start(race, { from: 600, speed: 60, feed: 'replay' });
  run(POSITION_EVERY_MS - 1000);
  await writer.settled();
  assert.deepEqual(saved.map((backup) => backup.position), [600], 'written once at the start');
  run(2000);
  await writer.settled();
  assert.equal(saved.length, 2, 'then the position, once the last write is old enough');
  assert.ok(saved[1].position > 600 + 29 * 60);

  run(1000);
  player.start(demo, { from: 0, speed: 10, feed: 'demo' });
  run(5000);
  player.stop();
  await writer.flush(player.status());
  const last = saved.at(-1);
  assert.equal(saved.length, 3, 'the interrupted replay once more, the demonstration never');
  assert.equal(last.playing, false);
  assert.equal(last.session.race.event_name, race.document.race.event_name);
  assert.deepEqual([last.format, last.version, last.speed, last.identity.key], ['qiro-vantor-replay', 1, 60, race.identity.key]);

  const back = readBackup(JSON.stringify(last));
  assert.equal(back.backup.position, last.position);
  assert.equal(back.backup.speed, 60);
  assert.equal(back.backup.replay.identity.key, race.identity.key);
});

test('the close flush writes the position now; a backup that is not one, or names another session, is refused', async () => {
  const { player, writer, saved, run } = harness();
  player.start(race, { from: 0, speed: 60, feed: 'replay' });
  run(3000);
  await writer.flush(player.status());
  assert.equal(saved.at(-1).position, 180);

  const good = { identity: race.identity, speed: 60, position: 100, playing: true, savedAt: null };
  const text = backupText(good, JSON.stringify(race.document));
  assert.equal(readBackup(text).backup.position, 100);
  assert.deepEqual(readBackup(null), { none: true });
  assert.deepEqual(readBackup(''), { none: true });
  const refused = [
    ['{"format":"qiro-vantor-replay"', /JSON/],
    ['[]', /pas une sauvegarde/],
    [text.replace('"speed":60', '"speed":7'), /vitesse/],
    [text.replace('"position":100', '"position":-1'), /position/],
    [text.replace('"version":1', '"version":9'), /version/],
    [backupText({ ...good, identity: demo.identity }, JSON.stringify(race.document)), /ne correspond pas/],
    [backupText(good, '{"race":{},"bikes":[],"cols":{"n":[1],"race":[]}}'), /longueur/],
  ];
  for (const [value, message] of refused) assert.match(readBackup(value).error ?? '', message, value.slice(0, 80));
  // Past the end it resumes at the end.
  assert.equal(readBackup(backupText({ ...good, position: 1e9 }, JSON.stringify(race.document))).backup.position, race.end);
});
