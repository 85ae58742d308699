import { test } from 'node:test';
import assert from 'node:assert/strict';

console.warn = () => {};
console.error = () => {};

// A web storage of our own, filled before the registry reads it.
const backing = new Map([['qv.tank', '31.3'], ['qv.mode', '"nonsense"']]);
globalThis.localStorage = {
  getItem: (key) => (backing.has(key) ? backing.get(key) : null),
  setItem: (key, value) => backing.set(key, String(value)),
  removeItem: (key) => backing.delete(key),
};

const settings = await import('../../../frontend/src/core/settings.js');
const { defineSetting, exportSettings, importSettings, resetSettings, validators } = settings;

const tank = defineSetting('tank', { default: 24, validate: validators.number(5, 30, 0.5) });
const mode = defineSetting('mode', { default: 'ewc', validate: validators.oneOf('ewc', 'fsbk') });
const apiKey = defineSetting('apiKey', { default: '', kind: 'secret', validate: validators.text(200) });
const columns = defineSetting('columns', { default: ['pos'], kind: 'layout' });

test('stored values are read through their validator; refused ones give the default', () => {
  assert.equal(tank.get(), 30);
  assert.equal(mode.get(), 'ewc');
});

test('a set goes through the validator and into storage; a refused set changes nothing', () => {
  assert.equal(tank.set(12.3), true);
  assert.equal(tank.get(), 12.5);
  assert.equal(backing.get('qv.tank'), '12.5');
  assert.equal(mode.set('promo'), false);
  assert.equal(mode.get(), 'ewc');
  assert.equal(tank.set('24,3'), false);
  assert.equal(tank.get(), 12.5);
});

test('a second declaration of a key keeps the first', () => {
  const again = defineSetting('tank', { default: 1 });
  assert.equal(again, tank);
  assert.equal(again.defaultValue, 24);
});

test('a default that fails its own validator is a fault of the page', () => {
  assert.throws(() => defineSetting('broken', { default: 99, validate: validators.oneOf(1, 60) }));
});

test('the export never holds a secret; an import takes only known exported keys, validated', () => {
  apiKey.set('k-123-secret');
  const exported = exportSettings();
  assert.ok(!JSON.stringify(exported).includes('k-123-secret'));
  assert.deepEqual(Object.keys(exported.settings).sort(), ['mode', 'tank']);

  const hostile = JSON.parse(
    '{"format":"qiro-vantor-settings","version":1,"settings":' +
      '{"tank":99,"apiKey":"stolen","columns":["x"],"__proto__":{"polluted":1},"unknown":3,"mode":"fsbk"}}',
  );
  const result = importSettings(hostile);
  assert.equal(result.ok, true);
  assert.deepEqual(result.applied.sort(), ['mode', 'tank']);
  assert.equal(tank.get(), 30);
  assert.equal(mode.get(), 'fsbk');
  assert.equal(apiKey.get(), 'k-123-secret');
  assert.deepEqual(columns.get(), ['pos']);
  assert.equal({}.polluted, undefined);

  for (const foreign of [null, [], { format: 'x', version: 1, settings: {} }, { format: 'qiro-vantor-settings', version: 99, settings: {} }]) {
    assert.equal(importSettings(foreign).ok, false);
  }
});

test('reset puts back only the layout', () => {
  columns.set(['pos', 'gap']);
  resetSettings();
  assert.deepEqual(columns.get(), ['pos']);
  assert.equal(backing.has('qv.columns'), false);
  assert.equal(mode.get(), 'fsbk');
  assert.equal(apiKey.get(), 'k-123-secret');
});

test('a pending layout save is dropped by Reset UI, so the old layout is never written back', () => {
  const timers = [];
  const save = settings.deferredSave(columns, 400, {
    setTimer: (callback) => timers.push(callback) - 1,
    clearTimer: (id) => { timers[id] = null; },
  });
  save.schedule(['pos', 'gap', 'last']);
  assert.equal(save.pending(), true);
  resetSettings();
  for (const callback of timers) callback?.();
  assert.deepEqual(columns.get(), ['pos']);
  assert.equal(backing.has('qv.columns'), false);
  save.schedule(['pos', 'best']);
  save.flush();
  assert.deepEqual(columns.get(), ['pos', 'best']);
});

test('secrets are masked in every problem entry, as written and inside an address', async () => {
  const { listProblems, reportProblem } = await import('../../../frontend/src/core/problems.js');
  apiKey.set('k/123 secret');
  reportProblem('live', 'HTTP 401 pour https://api.example/events?key=k%2F123%20secret (clé k/123 secret)');
  const { message } = listProblems().at(-1);
  assert.ok(!message.includes('k/123 secret') && !message.includes('k%2F123%20secret'), message);
  assert.match(message, /key=•••• \(clé ••••\)/);
});

test('the main window records the schema version once; a newer one is reported, not rewritten', async () => {
  const { listProblems } = await import('../../../frontend/src/core/problems.js');
  backing.delete('qv.schema');
  settings.recordSchemaVersion();
  assert.equal(backing.get('qv.schema'), String(settings.SETTINGS_SCHEMA_VERSION));
  backing.set('qv.schema', '7');
  settings.recordSchemaVersion();
  assert.equal(backing.get('qv.schema'), '7');
  assert.match(listProblems().at(-1).message, /schéma 7/);
  assert.throws(() => defineSetting('schema', { default: 1 }));
});

test('setting the value a setting already has writes nothing, unless it was only held without writing', () => {
  const source = defineSetting('source', { default: 'ewc', validate: validators.oneOf('ewc', 'fsbk') });
  assert.equal(source.set('ewc'), true);
  assert.equal(backing.has('qv.source'), false, 'a default stays a default');
  source.set('fsbk', { persist: false });
  assert.equal(backing.has('qv.source'), false);
  source.set('fsbk');
  assert.equal(backing.get('qv.source'), '"fsbk"');
});
