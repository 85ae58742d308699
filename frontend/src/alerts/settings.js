// The alert settings: one record, kept with the page's settings (exported with the
// configuration, kept by Reset UI). Every kind is on and sound and voice are off at
// first. A stored or imported record is read field by field: a field missing or of
// the wrong type takes its default, numbers are clamped to their range, unknown fields
// are dropped.
import { defineSetting, validators } from '../core/settings.js';

export const PACE_THRESHOLD = Object.freeze({ min: 3, max: 20, step: 1 });
export const VOLUME = Object.freeze({ min: 0, max: 100, step: 1 });

export const ALERT_DEFAULTS = Object.freeze({
  pit: true, rival: true, pace: true, paceThreshold: 8, pos: true, best: true, flag: true,
  sound: false, volume: 60, voice: false,
});

const FIELDS = {
  pit: validators.boolean,
  rival: validators.boolean,
  pace: validators.boolean,
  paceThreshold: validators.number(PACE_THRESHOLD.min, PACE_THRESHOLD.max, PACE_THRESHOLD.step),
  pos: validators.boolean,
  best: validators.boolean,
  flag: validators.boolean,
  sound: validators.boolean,
  volume: validators.number(VOLUME.min, VOLUME.max, VOLUME.step),
  voice: validators.boolean,
};

export function validAlertSettings(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const record = {};
  for (const [field, validate] of Object.entries(FIELDS)) {
    const given = Object.hasOwn(value, field) ? validate(value[field]) : undefined;
    record[field] = given === undefined ? ALERT_DEFAULTS[field] : given;
  }
  return record;
}

export const alertSettings = defineSetting('alerts', { default: ALERT_DEFAULTS, validate: validAlertSettings });

// Changes some fields of the record; gives false when refused.
export function changeAlertSettings(fields) {
  return alertSettings.set({ ...alertSettings.get(), ...fields });
}
