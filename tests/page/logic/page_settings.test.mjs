// The page's own settings, declared by its modules as the page loads them.
import { test } from 'node:test';
import assert from 'node:assert/strict';

console.warn = () => {};
console.error = () => {};

const backing = new Map();
globalThis.localStorage = {
  getItem: (key) => (backing.has(key) ? backing.get(key) : null),
  setItem: (key, value) => backing.set(key, String(value)),
  removeItem: (key) => backing.delete(key),
};

const settings = await import('../../../frontend/src/core/settings.js');
await import('../../../frontend/src/settings/values.js');
await import('../../../frontend/src/core/maker.js');
await import('../../../frontend/src/tower/settings.js');
await import('../../../frontend/src/views/registry.js');
await import('../../../frontend/src/alerts/settings.js');
const champ = await import('../../../frontend/src/champ_points/settings.js');

test('every setting of the page has a default that passes its own validator unchanged', () => {
  const all = settings.allSettings();
  assert.ok(all.length >= 10, `${all.length} settings`);
  for (const setting of all) {
    assert.deepEqual(setting.validate(setting.defaultValue), setting.defaultValue, setting.key);
    assert.equal(setting.kind === 'secret' && (setting.exported || setting.inProfile), false, setting.key);
  }
});

test('neither an export nor a profile ever holds a secret, whatever is stored', () => {
  const secrets = settings.allSettings().filter((setting) => setting.kind === 'secret');
  assert.deepEqual(secrets.map((setting) => setting.key).sort(), ['apiKey', 'riderSpaceCredential', 'teamCredential']);
  for (const [i, setting] of secrets.entries()) assert.equal(setting.set(`secret-value-${i}-xyz`), true);
  const written = JSON.stringify([settings.exportSettings(), settings.profileValues()]);
  for (const [i] of secrets.entries()) assert.ok(!written.includes(`secret-value-${i}-xyz`), written);
});

test('the fuel and tank figures never store NaN, and the event and session are kept out of exports', () => {
  const fuel = settings.getSetting('fuelTarget');
  const tank = settings.getSetting('tankCapacity');
  assert.equal(fuel.defaultValue, 28);
  assert.equal(tank.defaultValue, 24);
  for (const value of [Number.NaN, '24', null, Infinity]) {
    assert.equal(fuel.set(value), false, String(value));
    assert.equal(tank.set(value), false, String(value));
  }
  assert.equal(tank.set(24.3), true);
  assert.equal(tank.get(), 24.5);
  const exported = Object.keys(settings.exportSettings().settings);
  assert.ok(!exported.includes('liveEvent') && !exported.includes('liveSession'));
  assert.ok(exported.includes('liveSource') && exported.includes('myTeam'));
});

test('a logo must be a PNG or JPEG data address; anything else is refused', () => {
  const logo = settings.getSetting('teamLogo');
  for (const [value, accepted] of [
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['data:image/jpeg;base64,/9j/4AAQ', true],
    ['data:image/svg+xml;base64,PHN2Zz4=', false],
    ['https://example.org/logo.png', false],
    ['data:image/png;base64,iVBOR"onerror="x', false],
    [`data:image/png;base64,${'A'.repeat(400_001)}`, false],
  ]) assert.equal(logo.set(value), accepted, value.slice(0, 40));
});

test('the alert settings are one record read field by field: a wrong field takes its default, numbers are clamped', () => {
  const alerts = settings.getSetting('alerts');
  assert.deepEqual(alerts.defaultValue, {
    pit: true, rival: true, pace: true, paceThreshold: 8, pos: true, best: true, flag: true, sound: false, volume: 60, voice: false,
  });
  assert.equal(alerts.set({ pit: 'yes', paceThreshold: 50, volume: -5, voice: true, extra: 1, ['__proto__']: { polluted: true } }), true);
  assert.deepEqual(alerts.get(), { ...alerts.defaultValue, paceThreshold: 20, volume: 0, voice: true });
  assert.equal({}.polluted, undefined);
  for (const value of [null, [], 'on', 7]) assert.equal(alerts.set(value), false, String(value));
  assert.ok(Object.keys(settings.exportSettings().settings).includes('alerts'), 'exported with the configuration');
  assert.equal(alerts.resettable, false, 'kept by Reset UI');
  alerts.reset();
});

test('the championship standings, mapping and race settings are read back field by field', () => {
  const row = { pos: 1, number: '26', team: 'Team Île-de-France', rounds: [40, null], total: 40 };
  // [stored value, what is kept]
  for (const [value, kept] of [
    [{ EWC: { rows: [row], importedAt: '2025-04-13' } }, { EWC: { rows: [row], importedAt: '2025-04-13' } }],
    [{ EWC: { rows: [{ ...row, total: 'x' }] }, Superstock: { rows: [] } }, { Superstock: { rows: [], importedAt: '' } }],
    [JSON.parse('{"__proto__": {"rows": []}, "Production": {"rows": [{"team": "A", "total": 3, "rounds": []}]}}'),
      { Production: { rows: [{ pos: 0, number: null, team: 'A', rounds: [], total: 3 }], importedAt: '' } }],
    [[row], undefined],
  ]) {
    assert.deepEqual(champ.validStandings(value), kept, JSON.stringify(value));
  }
  assert.deepEqual(champ.validMapping([['EWC|a|1', '7'], ['x'], ['EWC|b|', 5], ['__proto__', '9']]), [['EWC|a|1', '7'], ['__proto__', '9']]);
  assert.equal(champ.validMapping({ __proto__: '9' }), undefined);
  assert.equal(champ.champMapping.set([['__proto__', '9']]), true);
  assert.equal(champ.rememberedMapping().get('__proto__'), '9', 'a name is only ever a key of a Map');
  assert.equal({}.constructor, Object);
  assert.deepEqual(champ.validRaceSettings({ grid: { EWC: ['5', 7, '1', '2', '3', '4'] }, lastRound: 'yes', length: '24' }),
    { grid: { EWC: ['5', '', '1', '2', '3'], Superstock: [], Production: [] }, lastRound: false, length: '24' });
});
