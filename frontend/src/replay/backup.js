// The replay backup, "replay_backup.json" in the data folder: what resuming a replay
// needs after a restart. Its layout:
//   {format: "qiro-vantor-replay", version: 1, identity: {key, event, session, circuit,
//    passings, end}, speed, position (seconds of race time), playing, savedAt, session}
// Each save rewrites and flushes the whole file, session included, so the file is
// written when a replay starts and when it stops (or is interrupted), its position at
// most every POSITION_EVERY_MS of real time while it plays, and once more when the
// window closes. The session's text is made once per replay. The demonstration never
// writes it. Writes go one after the other, so the last one asked for is the one kept.
import { parseJsonText } from '../logic/json_document.js';
import { REPLAY_SPEEDS, prepareReplayFile } from '../logic/replay.js';
import { REPLAY_BACKUP_FORMAT } from '../logic/session_files.js';

export const BACKUP_VERSION = 1;
export const POSITION_EVERY_MS = 30_000;

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// The backup's text: the session is written as it came, after the position.
export function backupText({ identity, speed, position, playing, savedAt }, sessionText) {
  const head = JSON.stringify({
    format: REPLAY_BACKUP_FORMAT, version: BACKUP_VERSION, identity, speed, position, playing, savedAt,
  });
  return `${head.slice(0, -1)},"session":${sessionText}}`;
}

// The stored text read back (null: no backup): {backup: {replay, speed, position, ...}},
// {none: true} or {error}. The session is checked like any file, and must be the
// session the backup names.
export function readBackup(text) {
  if (text === null || text === undefined || text === '') return { none: true };
  const parsed = parseJsonText(text);
  if (parsed.error) return { error: `JSON illisible (${parsed.error})` };
  const { value } = parsed;
  if (!isPlainObject(value) || value.format !== REPLAY_BACKUP_FORMAT) return { error: "ce n'est pas une sauvegarde de replay" };
  // The version is named only when it is a number: a file's value may be anything.
  if (value.version !== BACKUP_VERSION) return { error: typeof value.version === 'number' ? `version ${value.version} inconnue` : 'version inconnue' };
  if (!REPLAY_SPEEDS.includes(value.speed)) return { error: 'vitesse inconnue' };
  if (typeof value.position !== 'number' || !Number.isFinite(value.position) || value.position < 0) return { error: 'position illisible' };
  const prepared = prepareReplayFile(value.session);
  if (prepared.error) return { error: prepared.error };
  if (prepared.replay.identity.key !== value.identity?.key) return { error: "la séance ne correspond pas à celle de la sauvegarde" };
  return {
    backup: Object.freeze({
      replay: prepared.replay,
      speed: value.speed,
      position: Math.min(value.position, prepared.replay.end),
      playing: value.playing === true,
      savedAt: typeof value.savedAt === 'string' ? value.savedAt : null,
    }),
  };
}

// save(text) is the native save (resolves true, rejects with the program's text);
// failed(message) hears each failure. now() is the monotonic clock.
export function createBackupWriter({ save, failed = () => {}, now = () => performance.now() }) {
  let tail = Promise.resolve();
  let session = null; // {replay, text}
  let lastWrite = -Infinity;

  function write(status) {
    const { replay } = session;
    const text = backupText({
      identity: replay.identity, speed: status.speed, position: status.position, playing: status.playing,
      savedAt: new Date().toISOString(),
    }, session.text);
    lastWrite = now();
    tail = tail.then(() => save(text)).then(() => true, (error) => {
      failed(error);
      return false;
    });
    return tail;
  }

  return {
    // What the player says, for a real replay: 'start' and 'stop', 'end' and 'taken'
    // write at once; 'tick' writes the position when the last write is old enough.
    hear(status, event) {
      if (!status || status.feed !== 'replay') return null;
      if (event === 'start' && session?.replay !== status.replay) {
        session = { replay: status.replay, text: JSON.stringify(status.replay.document) };
      }
      if (!session || session.replay !== status.replay) return null;
      if (event === 'tick' && now() - lastWrite < POSITION_EVERY_MS) return null;
      return write(status);
    },
    // Before the window closes: the position now, if a replay of ours is shown.
    flush(status) {
      if (!status || status.feed !== 'replay' || !session || session.replay !== status.replay) return tail;
      return write(status);
    },
    // Resolves when every write asked for so far has answered.
    settled: () => tail,
  };
}
