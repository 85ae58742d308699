// Notes on stops and stints, corrected fuel consumptions and the race log: written into the session
// held (they are members of its document, so exports and reloads carry them), and for a
// live session kept in the live backup as well. A live session has no file of its own:
// a Live restart or a program restart replaces it with a fresh download, and the
// backup is how what was typed comes back, once the same session is loaded again. The
// live sources keep the rest of their context in the same file through this module's
// one writer (keepLiveMembers), so it is read once and written one copy at a time.
import { commands, isNativeAvailable } from '../core/bridge.js';
import { describeError, reportProblem } from '../core/problems.js';
import { annotateSession, raceState } from '../core/race_state.js';
import { isMainWindow } from '../core/window_kind.js';
import { keptMembers, readBackup, withMembers } from '../logic/live_backup.js';
import { withCorrection, withNote } from '../logic/session_notes.js';
import { liveEvent, liveSession, liveSource } from '../settings/values.js';

export const KEPT_MEMBERS = Object.freeze(['notes', 'fuelNotes', 'raceLog']);

// The backup as last read or written, and the write in progress (writes never overlap;
// the latest content waits for the one running). The file is read once, and every
// writer of the live context goes through writeBackup, so a write never starts from a
// stale copy.
let held = null;
let reading = null;
let writing = null;
let pending = null;

// The live session followed when its source names it itself (a national series: its
// series, title and day); otherwise the championship's settings name it.
let followed = null;

export function followLiveSession(identity) {
  followed = identity ? Object.freeze({ source: identity.source, event: identity.event, session: identity.session }) : null;
}

function identity() {
  if (followed && raceState.snapshot().source === followed.source) return followed;
  return { source: liveSource.get(), event: liveEvent.get(), session: liveSession.get() };
}

function heldBackup() {
  if (!isNativeAvailable()) return Promise.resolve(held);
  if (!reading) {
    reading = (async () => {
      try {
        const read = readBackup(await commands.loadLiveBackup());
        if (read.error) reportProblem('notes', `Sauvegarde du direct refusée : ${read.error}`);
        // A write made while the file was read is newer than the file.
        else if (read.document && held === null) held = read.document;
      } catch (error) {
        reportProblem('notes', `Sauvegarde du direct illisible : ${describeError(error)}`);
      }
    })();
  }
  return reading.then(() => held);
}

function writeBackup(document) {
  held = document;
  // Without the program (a plain browser) and in secondary windows, memory only: the
  // main window alone writes the file.
  if (!isNativeAvailable() || !isMainWindow()) return null;
  pending = document;
  if (writing) return writing;
  writing = (async () => {
    while (pending) {
      const next = pending;
      pending = null;
      try {
        await commands.saveLiveBackup(JSON.stringify(next));
      } catch (error) {
        // The notes stay in the session and in memory; live timing goes on.
        reportProblem('notes', `Sauvegarde du direct impossible : ${describeError(error)}`);
      }
    }
    writing = null;
  })();
  return writing;
}

// Follows the session held: restores a live session's typed members from the backup,
// and keeps the backup up to date as they change.
let lastSession = 0;
let written = null;
raceState.subscribe(async (view, feed, session) => {
  if (feed !== 'live') {
    lastSession = session;
    return;
  }
  const snapshot = view.snapshot;
  const current = KEPT_MEMBERS.map((name) => snapshot[name]);
  if (session !== lastSession) {
    lastSession = session;
    written = current;
    const who = identity();
    const members = keptMembers(await heldBackup(), who, KEPT_MEMBERS);
    if (!members || raceState.session() !== session) return;
    // What the new download lacks comes back; what it carries (a reload that kept it) stays.
    const missing = Object.fromEntries(Object.entries(members).filter(([name]) => raceState.snapshot()[name] === undefined));
    if (Object.keys(missing).length) annotateSession(missing);
    written = KEPT_MEMBERS.map((name) => raceState.snapshot()[name]);
    return;
  }
  if (written && current.every((value, i) => Object.is(value, written[i]))) return;
  written = current;
  const members = Object.fromEntries(KEPT_MEMBERS.filter((name, i) => current[i] !== undefined).map((name, i) => [name, snapshot[name]]));
  const who = identity();
  writeBackup(withMembers(await heldBackup(), who, members));
});

function annotate(name, value) {
  const result = annotateSession({ [name]: value });
  if (result.error) reportProblem('notes', `Note non enregistrée : ${result.error}`, { loud: true });
  return result;
}

// kind 'stop' (lap: the stop's in lap) or 'stint' (lap: the stint's first lap); an
// empty text removes the note.
export function saveNote(kind, number, lap, text) {
  return annotate('notes', withNote(raceState.snapshot().notes, kind, number, lap, text));
}

// value: L/lap, or null to go back to the computed consumption.
export function saveCorrection(number, lap, value) {
  return annotate('fuelNotes', withCorrection(raceState.snapshot().fuelNotes, number, lap, value));
}

// The live context of a source (race-control messages, flag changes, a national
// session rebuilt from its pages) written beside the notes, for the session `who`: a
// backup of another session is replaced whole.
export async function keepLiveMembers(who, members) {
  const backup = await heldBackup();
  return writeBackup(withMembers(backup, who, members));
}

// What the backup holds of `names` for the session `who`, or null.
export async function keptLiveMembers(who, names) {
  return keptMembers(await heldBackup(), who, names);
}

// Which live session the backup holds and the members it keeps for it, or null.
export async function backedUpLiveSession() {
  const backup = await heldBackup();
  if (!backup) return null;
  return { identity: { ...backup.session }, members: Object.keys(backup).filter((name) => !['format', 'version', 'session'].includes(name)) };
}

// For the tests: forget what was read of the backup.
export function forgetBackup() {
  held = null;
  reading = null;
}
