// The acceptance record: the accepted version and when. It is what the program keeps
// for itself (a state setting): never exported, never imported, never in a profile,
// kept by Reset UI, so no configuration file can pass the gate.
import { defineSetting } from '../core/settings.js';
import { TERMS_VERSION } from './version.js';

const VERSION = /^\d{1,4}(\.\d{1,4}){0,3}$/;
const DATE = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,3})?Z$/;

// A stored record is read into a fresh object of the two known fields, or refused.
export function validRecord(value) {
  if (value === null) return null;
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const { version, date } = value;
  if (typeof version !== 'string' || !VERSION.test(version)) return undefined;
  if (typeof date !== 'string' || !DATE.test(date) || Number.isNaN(Date.parse(date))) return undefined;
  return { version, date };
}

export const termsRecord = defineSetting('termsAccepted', {
  default: null,
  kind: 'state',
  validate: validRecord,
  exported: false,
  resettable: false,
  inProfile: false,
});

// Due unless the record names exactly the current version.
export function termsDue(record) {
  return !(record && record.version === TERMS_VERSION);
}

export function acceptanceRecord(now = new Date()) {
  return { version: TERMS_VERSION, date: now.toISOString() };
}
