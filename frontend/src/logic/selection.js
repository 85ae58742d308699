// The bike selection: the selected bikes in the order they were clicked, the reference
// bike (null: the first selected), the pinned bikes and "my team". Pure transitions;
// core/page_state.js holds the value. Filters never change it.
import { bikeNumber } from './snapshot.js';

export const EMPTY_SELECTION = Object.freeze({ bikes: [], reference: null, pinned: [], myTeam: [] });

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

export function togglePin(selection, value) {
  const number = bikeNumber(value);
  const pinned = selection.pinned.includes(number)
    ? selection.pinned.filter((bike) => bike !== number)
    : [...selection.pinned, number];
  return { ...selection, pinned };
}

// The my-team assistant's "Appliquer": the bikes become my team, are selected and pinned.
export function applyMyTeam(selection, values) {
  const myTeam = [...new Set(values.map(bikeNumber))];
  const pinned = [...selection.pinned, ...myTeam.filter((number) => !selection.pinned.includes(number))];
  return { ...selectBikes(selection, myTeam), pinned, myTeam };
}

// A new session: bikes it lacks leave the selection and the pins; my team stays (it is
// kept from one start to the next).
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
