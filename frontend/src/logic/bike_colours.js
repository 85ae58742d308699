// Every bike keeps one colour wherever it shows (its tower bar, its chart series, its
// legend), chosen from its number so that it never changes when the order does: "37",
// "37T" and "37T2" are three bikes with three colours. The colours are the theme's data
// palette tokens, so a theme change recolours everything that reads them again.
export const DATA_PALETTE_SIZE = 13;

// FNV-1a over the number's text: small, stable across runs and engines.
function hashText(text) {
  let hash = 0x811c9dc5;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash;
}

// The palette slot of a bike, 1 to 13.
export function bikeColourSlot(number) {
  return (hashText(String(number ?? '')) % DATA_PALETTE_SIZE) + 1;
}

// The custom property that holds the bike's colour, such as "--data-4".
export function bikeColourToken(number) {
  return `--data-${bikeColourSlot(number)}`;
}

// A CSS colour for the bike, resolved through `readToken(name)` (the page passes a reader
// of the root's computed style; charts need concrete colours, not var() references).
export function bikeColour(number, readToken) {
  const token = bikeColourToken(number);
  return readToken ? readToken(token) : `var(${token})`;
}

// Shades of one colour for the riders of a bike: the first rider gets the colour itself,
// the next ones lighter and darker steps of it. `colour` is "#rrggbb".
export function riderShade(colour, riderIndex) {
  const match = /^#([0-9a-f]{6})$/i.exec(String(colour).trim());
  if (!match || riderIndex <= 0) return colour;
  const steps = [0, 0.35, -0.3, 0.6, -0.5];
  const amount = steps[riderIndex % steps.length] || 0.2;
  const channels = [0, 2, 4].map((offset) => Number.parseInt(match[1].slice(offset, offset + 2), 16));
  const mixed = channels.map((value) => {
    const target = amount > 0 ? 255 : 0;
    return Math.round(value + (target - value) * Math.abs(amount));
  });
  return `#${mixed.map((value) => value.toString(16).padStart(2, '0')).join('')}`;
}
