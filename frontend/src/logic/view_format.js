// How the analysis views write their figures: times m:ss.mmm (sectors too, 0:37.696),
// seat times in hours and minutes, speeds with one decimal, differences with their sign.
// A missing figure is "—".
import { formatLapTime } from './lap_time.js';

export const NO_VALUE = '\u2014';

export function timeText(ms) {
  return Number.isFinite(ms) && ms >= 0 ? formatLapTime(ms) : NO_VALUE;
}

// Rounded to the minute: "4h27", under an hour "38 min".
export function seatTimeText(seconds) {
  if (!Number.isFinite(seconds)) return NO_VALUE;
  const minutes = Math.round(Math.max(0, seconds) / 60);
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)}h${String(minutes % 60).padStart(2, '0')}`;
}

export function speedText(kmh) {
  return Number.isFinite(kmh) ? `${kmh.toFixed(1)} km/h` : NO_VALUE;
}

// A difference of times in ms as signed seconds: "+0.250", "-1.003".
export function signedSeconds(ms) {
  if (!Number.isFinite(ms)) return NO_VALUE;
  const rounded = Math.round(ms);
  return `${rounded < 0 ? '-' : '+'}${(Math.abs(rounded) / 1000).toFixed(3)}`;
}

export function signedNumber(value, decimals, unit = '') {
  if (!Number.isFinite(value)) return NO_VALUE;
  const text = Math.abs(value).toFixed(decimals);
  const zero = Number(text) === 0;
  return `${value < 0 && !zero ? '-' : '+'}${text}${unit}`;
}
