import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NEUTRAL_FILTERS, bikePasses, categoriesOf, isNeutral, numbersOf, towerBikes } from '../../../frontend/src/logic/filters.js';
import * as pick from '../../../frontend/src/logic/selection.js';

const BIKES = [
  { number: '1', cat: 'EWC', team: 'Yoshimura SERT Motul', drivers: ['GUINTOLI Sylvain', 'BLACK Dan'], tires: 'Bridgestone', brand: 'SUZUKI' },
  { number: '37', cat: 'EWC', team: 'BMW Motorrad World Endurance', drivers: ['MÜLLER Markus'], tires: 'Dunlop', brand: 'BMW' },
  { number: '37T', cat: 'SST', team: 'BMW Motorrad World Endurance', drivers: ['ÉLOI Rémy'], tires: 'Dunlop', brand: 'BMW' },
  { number: '0', cat: 'EXP', team: 'Team Étoile', drivers: ['PETIT Zoé', ''], tires: 'Pirelli', brand: 'HONDA' },
];

test('the filters stack, and texts ignore case and accents', () => {
  // [filters set, numbers listed]
  const cases = [
    [{}, ['1', '37', '37T', '0']],
    [{ category: 'EWC', team: 'bmw' }, ['37']],
    [{ rider: 'muller' }, ['37']],
    [{ rider: 'éloi rémy' }, ['37T']],
    [{ rider: 'ELOI' }, ['37T']],
    [{ team: 'etoile' }, ['0']],
    [{ numbers: ['37', '37T'] }, ['37', '37T']],
    [{ numbers: ['0'] }, ['0']],
    [{ tyres: ['Dunlop', 'Pirelli'] }, ['37', '37T', '0']],
    [{ brands: ['BMW'], category: 'SST' }, ['37T']],
    [{ team: 'Ducati' }, []],
    [{ category: 'EXP', rider: 'zoe' }, ['0']],
  ];
  for (const [fields, expected] of cases) {
    const filters = { ...NEUTRAL_FILTERS, ...fields };
    assert.deepEqual(BIKES.filter((bike) => bikePasses(bike, filters)).map((bike) => bike.number), expected, JSON.stringify(fields));
  }
  assert.equal(isNeutral(NEUTRAL_FILTERS), true);
  assert.equal(isNeutral({ ...NEUTRAL_FILTERS, rider: '  ' }), true);
  // A pinned bike stays on top even when it fails a filter.
  assert.deepEqual(towerBikes(BIKES, { ...NEUTRAL_FILTERS, category: 'EWC' }, ['0']).map((bike) => bike.number), ['0', '1', '37']);
});

test('the category list and the number menu come from the session', () => {
  assert.deepEqual(categoriesOf(BIKES), ['EWC', 'SST', 'EXP']);
  assert.deepEqual(categoriesOf([{ cat: 'STK' }, { cat: 'PRD' }, { cat: 'ewc' }]), ['EWC', 'PRD', 'STK']);
  assert.deepEqual(numbersOf([...BIKES, { number: '37T2' }, { number: '7' }]), ['0', '1', '7', '37', '37T', '37T2']);
});

test('the selection: click order, reference, pins, my team applied, a new session', () => {
  let selection = pick.EMPTY_SELECTION;
  for (const number of ['37T', 0, '37']) selection = pick.toggleBike(selection, number);
  assert.deepEqual(selection.bikes, ['37T', '0', '37']);
  assert.equal(pick.referenceOf(selection), '37T', 'by default the first selected');
  selection = pick.setReference(selection, '37');
  assert.equal(pick.referenceOf(selection), '37');
  selection = pick.toggleBike(selection, '37');
  assert.equal(pick.referenceOf(selection), '37T', 'deselecting the reference falls back to the first selected');
  selection = pick.setReference(selection, '1');
  assert.deepEqual(selection.bikes, ['37T', '0', '1']);
  selection = pick.togglePin(selection, '0');
  assert.deepEqual(selection.bikes, ['37T', '0', '1'], 'pinning leaves the selection');
  const team = pick.applyMyTeam(selection, ['7', 37, '1']);
  assert.deepEqual([team.bikes, team.pinned, team.reference], [['7', '37', '1'], ['0', '7', '37', '1'], '1']);
  selection = pick.selectBikes(selection, ['7', '37']);
  const next = pick.keepBikesOf(selection, ['0', '1', '37']);
  assert.deepEqual([next.bikes, next.pinned, next.reference], [['0', '1', '37'], ['0'], '1']);
  assert.equal(pick.keepBikesOf(next, ['0', '1', '37']), next, 'the same bikes change nothing');
  assert.deepEqual(pick.clearSelection(next).bikes, []);
  assert.equal(pick.referenceOf(pick.clearSelection(next)), null);
});

test('a new session keeps of the tower filters only what its bikes have; its polls change nothing', async () => {
  const { claimSession } = await import('../../../frontend/src/core/race_state.js');
  const { filters, selection, setFilters } = await import('../../../frontend/src/core/page_state.js');
  const { pageBatcher } = await import('../../../frontend/src/core/store.js');
  const { demonstrationSession, makeNationalSession } = await import('../../../tools/race_fixtures/index.mjs');
  const demo = claimSession('file');
  demo.load(demonstrationSession());
  pageBatcher.flush();
  setFilters({ numbers: ['5', '828', '21'], category: 'EXP', tyres: ['Dunlop'], brands: ['BMW'], rider: 'van', team: 'velmont' });
  selection.update((value) => ({ ...value, bikes: ['828', '5'] }));
  pageBatcher.flush();
  // A national series' session: bikes 1 to 20 of class SBK, no tyres.
  const national = makeNationalSession({ kind: 'race', count: 20 });
  const brands = new Set(national.bikes.map((bike) => bike.brand));
  const file = claimSession('file');
  file.load(national);
  pageBatcher.flush();
  assert.deepEqual(filters.get(), {
    numbers: ['5'], category: '', tyres: [], brands: brands.has('BMW') ? ['BMW'] : [], rider: 'van', team: 'velmont',
  });
  assert.deepEqual(selection.get().bikes, ['5'], 'as the selection does');
  setFilters({ numbers: ['5', '7'] });
  file.apply({ race: { elapsed: '00:10:00' } });
  pageBatcher.flush();
  assert.deepEqual(filters.get().numbers, ['5', '7'], 'a poll of the same session keeps them');
});
