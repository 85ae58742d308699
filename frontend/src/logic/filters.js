// The tower's filters: a bike is listed when it passes every active one. Texts are
// compared without case or accents (names are stored in capitals); a typed text
// matches when it is part of a rider's name or of the team's name, as typed (several
// words must follow each other). A pinned bike stays at the top even when it fails a
// filter: pinning it was an explicit wish to see it.
export const NEUTRAL_FILTERS = Object.freeze({
  category: '', rider: '', team: '', numbers: Object.freeze([]), tyres: Object.freeze([]), brands: Object.freeze([]),
});

// The fixed list of the championship; other codes of the session follow in alphabetical order.
const KNOWN_CATEGORIES = ['EWC', 'PRD', 'SST'];

export function foldText(text) {
  return String(text ?? '').normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().replace(/\s+/g, ' ').trim();
}

export function bikePasses(bike, filters) {
  if (filters.category && String(bike.cat ?? '').toUpperCase() !== filters.category.toUpperCase()) return false;
  const rider = foldText(filters.rider);
  if (rider && !(Array.isArray(bike.drivers) && bike.drivers.some((name) => foldText(name).includes(rider)))) return false;
  const team = foldText(filters.team);
  if (team && !foldText(bike.team).includes(team)) return false;
  if (filters.numbers.length && !filters.numbers.includes(bike.number)) return false;
  const tyres = foldText(bike.tires);
  if (filters.tyres.length && !filters.tyres.some((make) => tyres.includes(foldText(make)))) return false;
  const brand = foldText(bike.brand);
  if (filters.brands.length && !filters.brands.some((make) => foldText(make) === brand)) return false;
  return true;
}

export function isNeutral(filters) {
  return !filters.category && !foldText(filters.rider) && !foldText(filters.team) &&
    !filters.numbers.length && !filters.tyres.length && !filters.brands.length;
}

// The rows of the tower: pinned bikes first, then the others that pass, each group in
// the order given (standings order).
export function towerBikes(bikes, filters, pinned = []) {
  const pins = new Set(pinned);
  const top = bikes.filter((bike) => pins.has(bike.number));
  const neutral = isNeutral(filters);
  return [...top, ...bikes.filter((bike) => !pins.has(bike.number) && (neutral || bikePasses(bike, filters)))];
}

// The category codes of the session, for the category list.
export function categoriesOf(bikes) {
  const found = new Set();
  for (const bike of bikes) {
    const code = String(bike.cat ?? '').trim().toUpperCase();
    if (code) found.add(code);
  }
  const known = KNOWN_CATEGORIES.filter((code) => found.has(code));
  const others = [...found].filter((code) => !KNOWN_CATEGORIES.includes(code)).sort();
  return [...known, ...others];
}

// Race numbers in natural order: by their digits, then by suffix ("7", "37", "37T", "37T2").
export function numbersOf(bikes) {
  const parse = (text) => {
    const match = /^(\d*)(.*)$/.exec(text);
    return [match[1] === '' ? Infinity : Number(match[1]), match[2]];
  };
  return [...new Set(bikes.map((bike) => bike.number))].sort((a, b) => {
    const [na, sa] = parse(a);
    const [nb, sb] = parse(b);
    return na - nb || (sa < sb ? -1 : sa > sb ? 1 : 0);
  });
}

// A new session: the numbers, the category, the tyre and motorcycle makes it lacks leave
// the filters (they would list no bike, and an old number would stay in its menu); the
// typed texts, which the user sees in their fields, stay.
export function keepFiltersOf(filters, bikes) {
  const numbers = new Set(bikes.map((bike) => bike.number));
  const tyres = bikes.map((bike) => foldText(bike.tires));
  const brands = new Set(bikes.map((bike) => foldText(bike.brand)));
  const next = {
    ...filters,
    numbers: filters.numbers.filter((number) => numbers.has(number)),
    category: filters.category && categoriesOf(bikes).includes(filters.category.toUpperCase()) ? filters.category : '',
    tyres: filters.tyres.filter((make) => tyres.some((tyre) => tyre.includes(foldText(make)))),
    brands: filters.brands.filter((make) => brands.has(foldText(make))),
  };
  const same = ['numbers', 'tyres', 'brands'].every((key) => next[key].length === filters[key].length) && next.category === filters.category;
  return same ? filters : next;
}

// A list with the value added, or removed when it was there.
export function toggled(list, value) {
  return list.includes(value) ? list.filter((item) => item !== value) : [...list, value];
}
