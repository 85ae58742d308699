// The bike selection: the selected bikes in the order they were clicked, the reference
// bike (null: the first selected) and the pinned bikes; "my team" is a setting of its
// own, applied here. Pure transitions; core/page_state.js holds the value. Filters
// never change it.
import { bikeNumber } from './snapshot.js';

export const EMPTY_SELECTION = Object.freeze({ bikes: [], reference: null, pinned: [] });

export function referenceOf(selection) {
  return selection.reference ?? selection.bikes[0] ?? null;
}

// A click on a row: selects the bike, or deselects it. Deselecting the reference falls
// back to the first selected bike.
export function toggleBike(selection, value) {
  const number = bikeNumber(value);
  if (!selection.bikes.includes(number)) return { ...selection, bikes: [...selection.bikes, number] };
  return {
    ...selection,
    bikes: selection.bikes.filter((bike) => bike !== number),
    reference: selection.reference === number ? null : selection.reference,
  };
}

// Adds bikes (the whole field, a category) after those already selected.
export function selectBikes(selection, values) {
  const bikes = [...selection.bikes];
  for (const value of values) {
    const number = bikeNumber(value);
    if (!bikes.includes(number)) bikes.push(number);
  }
  return { ...selection, bikes };
}

export function clearSelection(selection) {
  return { ...selection, bikes: [], reference: null };
}

// A right click: that bike becomes the reference, and is selected if it was not.
export function setReference(selection, value) {
  const number = bikeNumber(value);
  const bikes = selection.bikes.includes(number) ? selection.bikes : [...selection.bikes, number];
  return { ...selection, bikes, reference: number };
}

// The views' "Référence" selects: that bike becomes the reference without being selected
// (the selected bikes are drawn against it); an empty choice goes back to the first selected.
export function chooseReference(selection, value) {
  const number = bikeNumber(value);
  return { ...selection, reference: number === '' ? null : number };
}

export function togglePin(selection, value) {
  const number = bikeNumber(value);
  const pinned = selection.pinned.includes(number)
    ? selection.pinned.filter((bike) => bike !== number)
    : [...selection.pinned, number];
  return { ...selection, pinned };
}

// The my-team assistant's "Appliquer": my team's bikes become the selection and are pinned.
export function applyMyTeam(selection, values) {
  const team = [...new Set(values.map(bikeNumber))];
  const pinned = [...selection.pinned, ...team.filter((number) => !selection.pinned.includes(number))];
  return { ...selection, bikes: team, reference: team.includes(selection.reference) ? selection.reference : null, pinned };
}

// A new session: bikes it lacks leave the selection and the pins (my team, a setting,
// stays as it is).
export function keepBikesOf(selection, numbers) {
  const present = new Set(numbers);
  const bikes = selection.bikes.filter((number) => present.has(number));
  const pinned = selection.pinned.filter((number) => present.has(number));
  const reference = present.has(selection.reference) ? selection.reference : null;
  if (bikes.length === selection.bikes.length && pinned.length === selection.pinned.length && reference === selection.reference) {
    return selection;
  }
  return { ...selection, bikes, pinned, reference };
}
