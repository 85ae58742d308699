// What a view draws from: one frame per batch of changes, the same object for every
// place a view is shown. A frame is built after the stores of that batch have all
// changed (the batcher's flush), so a live poll that moves the race, the clock and the
// selection together draws once.
import { currentLanguage } from '../core/i18n.js';
import { referenceBike, selection } from '../core/page_state.js';
import { raceState } from '../core/race_state.js';
import { sessionClockKind, sessionNow } from '../core/session_clock.js';
import { pageBatcher } from '../core/store.js';
import { slowLapThreshold } from '../filters/settings.js';
import { fuelTarget, liveSource } from '../settings/values.js';

export const NATIONAL_SOURCES = Object.freeze(['fsbk', 'promosport']);

// The stores whose changes every view draws again for; a view adds its own (`watch`).
export const FRAME_STORES = Object.freeze([
  'race', 'selection', 'language', 'theme', 'sessionClock',
  'setting:slowLapThreshold', 'setting:fuelTarget', 'setting:liveSource',
]);

// A national series' session (or, with none loaded, the national source chosen).
export function isNationalSession(snapshot, session) {
  const source = session > 0 ? snapshot.source : liveSource.get();
  return NATIONAL_SOURCES.includes(String(source ?? '').toLowerCase());
}

let cached = null;
let cachedKey = null;

export function currentFrame() {
  const view = raceState.view();
  const chosen = selection.get();
  const key = [view, chosen, slowLapThreshold.get(), currentLanguage(), fuelTarget.get(), liveSource.get(), sessionClockKind()];
  // The clock of a running source moves between batches: read it every time.
  const clock = sessionClockKind();
  const now = sessionNow(view.snapshot);
  if (cached && cachedKey.every((item, i) => Object.is(item, key[i])) && (clock === null || cached.now === now)) return cached;
  const present = new Set(view.snapshot.bikes.map((bike) => bike.number));
  const session = raceState.session();
  const reference = referenceBike();
  cached = Object.freeze({
    view,
    session,
    feed: raceState.feed(),
    // The selected bikes of this session, in the order they were clicked.
    bikes: Object.freeze(chosen.bikes.filter((number) => present.has(number))),
    reference: present.has(reference) ? reference : null,
    percent: slowLapThreshold.get(),
    lang: currentLanguage(),
    // 'live' or 'replay' while a source drives the session clock, else null.
    clock,
    now,
    stintSetting: fuelTarget.get(),
    national: isNationalSession(view.snapshot, session),
  });
  cachedKey = key;
  return cached;
}

// listener(names) once per batch, with the names of the stores that changed.
export function onBatch(listener) {
  return pageBatcher.onFlush(listener);
}
