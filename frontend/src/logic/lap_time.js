// Lap times travel as milliseconds; the page shows them as m:ss.mmm.
export function formatLapTime(milliseconds) {
  if (!Number.isFinite(milliseconds) || milliseconds < 0) return '';
  const total = Math.round(milliseconds);
  const minutes = Math.floor(total / 60000);
  const seconds = Math.floor((total % 60000) / 1000);
  const rest = total % 1000;
  return `${minutes}:${String(seconds).padStart(2, '0')}.${String(rest).padStart(3, '0')}`;
}
