// The four circuits of the map, drawn in the map's 400 × 260 box: the racing line as one
// closed path run in the direction of travel from the start and finish line, and the
// sector boundaries as fractions of the lap along it. Suzuka's line runs on through the
// crossover of its figure-eight.
export const CIRCUITS = Object.freeze({
  spa: Object.freeze({
    label: 'Spa-Francorchamps',
    path: 'M92,214 L150,220 C176,222 188,208 180,190 L160,150 C150,128 158,108 182,100 L292,62 C330,50 356,64 350,90 '
      + 'L330,130 C318,156 330,176 352,182 L362,186 C384,196 374,228 348,228 L86,236 C52,236 48,206 92,214 Z',
    sectors: Object.freeze([0.31, 0.66]),
  }),
  lemans: Object.freeze({
    label: 'Le Mans',
    path: 'M96,196 L296,196 C328,196 346,178 340,150 L330,112 C324,86 300,76 278,88 L240,108 C220,118 202,108 196,88 '
      + 'L190,70 C184,50 160,44 140,56 L82,92 C56,108 50,132 56,162 C60,184 70,196 96,196 Z',
    sectors: Object.freeze([0.3, 0.64]),
  }),
  suzuka: Object.freeze({
    label: 'Suzuka',
    path: 'M120,196 L214,196 C248,196 262,176 270,146 C278,112 300,86 332,90 C362,94 366,132 340,146 '
      + 'C312,160 270,118 238,94 C206,72 164,60 132,76 C102,92 108,122 140,132 L232,154 C264,162 254,212 220,214 '
      + 'L100,218 C70,218 74,196 120,196 Z',
    sectors: Object.freeze([0.24, 0.49, 0.74]),
  }),
  paulricard: Object.freeze({
    label: 'Paul Ricard',
    path: 'M86,172 L152,172 C172,172 182,160 176,146 L170,130 C164,110 180,100 200,100 L330,100 C362,100 372,122 356,142 '
      + 'L330,172 C314,192 290,202 260,202 L82,206 C50,206 48,174 86,172 Z',
    sectors: Object.freeze([0.36, 0.7]),
  }),
});
export const CIRCUIT_IDS = Object.freeze(Object.keys(CIRCUITS));

// The circuit a session's header names ("Circuit de Spa-Francorchamps", "Le Castellet"),
// or null.
export function circuitOf(race) {
  const text = typeof race?.circuit === 'string' ? race.circuit.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase() : '';
  if (!text) return null;
  if (text.includes('spa')) return 'spa';
  if (text.includes('mans') || text.includes('bugatti')) return 'lemans';
  if (text.includes('suzuka')) return 'suzuka';
  if (text.includes('ricard') || text.includes('castellet')) return 'paulricard';
  return null;
}
