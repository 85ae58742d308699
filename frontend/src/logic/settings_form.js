// What the settings dialog stores from its fields. Pure: the dialog hands in what the
// fields hold and what is stored; nothing here reads the page.

const DECIMAL = /^[+-]?(\d+([.,]\d*)?|[.,]\d+)$/;

// A typed number becomes a value in [min, max] snapped to step; an entry that cannot be
// read as a number ("", "abc", "1e400") keeps the stored value, so nothing ever
// stores NaN. A decimal comma is read as a point.
export function readNumberEntry(text, { min, max, step = 1 }, stored) {
  const entry = String(text ?? '').trim();
  if (!DECIMAL.test(entry)) return stored;
  const number = Number(entry.replace(',', '.'));
  if (!Number.isFinite(number)) return stored;
  const snapped = Math.round(number / step) * step;
  const clamped = Math.min(max, Math.max(min, snapped));
  // 0.5 steps are exact in binary; the rounding only keeps other steps tidy.
  return Number(clamped.toFixed(6));
}

// The event and session to keep after Save. A list that never loaded (no key, the
// timing API down, the list still on its placeholder) keeps the stored choice: Save
// never wipes what it did not show. A new event with no session chosen clears the
// session, which belonged to the old event.
//   stored: {event, session}; events/sessions: {loaded, value}
export function resolveLiveChoice(stored, events, sessions) {
  if (!events.loaded || events.value === '') return { event: stored.event, session: stored.session };
  if (events.value !== stored.event) {
    return { event: events.value, session: sessions.loaded ? sessions.value : '' };
  }
  const session = sessions.loaded && sessions.value !== '' ? sessions.value : stored.session;
  return { event: stored.event, session };
}
