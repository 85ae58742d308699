// Lap times travel as milliseconds; the page shows them as m:ss.mmm, and the session's
// clocks as HH:MM:SS.
export function formatLapTime(milliseconds) {
  if (!Number.isFinite(milliseconds) || milliseconds < 0) return '';
  const total = Math.round(milliseconds);
  const minutes = Math.floor(total / 60000);
  const seconds = Math.floor((total % 60000) / 1000);
  const rest = total % 1000;
  return `${minutes}:${String(seconds).padStart(2, '0')}.${String(rest).padStart(3, '0')}`;
}

// "HH:MM:SS" of a count of milliseconds (hours may pass 24); negative or missing reads as zero.
export function formatClock(milliseconds) {
  const total = Math.max(0, Math.floor((Number.isFinite(milliseconds) ? milliseconds : 0) / 1000));
  return [Math.floor(total / 3600), Math.floor(total / 60) % 60, total % 60].map((part) => String(part).padStart(2, '0')).join(':');
}
