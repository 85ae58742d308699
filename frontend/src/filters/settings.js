// The slow-lap threshold ("Seuil nettoyage"): the one filter kept from one start to the
// next. The other filters belong to the session view (a stored "PRD" would empty the
// next session's tower). A filter, so no role profile carries it: applying a profile
// never changes which laps count.
import { THRESHOLD_DEFAULT, THRESHOLD_MAX, THRESHOLD_MIN } from '../logic/clean_laps.js';
import { defineSetting, validators } from '../core/settings.js';

export const slowLapThreshold = defineSetting('slowLapThreshold', {
  default: THRESHOLD_DEFAULT,
  validate: validators.number(THRESHOLD_MIN, THRESHOLD_MAX, 1),
});
