// "Qiro Symbols": a TrueType font of our own for the few characters the page writes
// that neither of its font families holds. Today that is "＋" (U+FF0B, the fullwidth
// plus of "＋ Widget" and "＋ Toutes les motos"), for which no font of the system the
// program runs on may have a glyph either: the text stays as written, and the page's
// font stacks name this family right after their first one, so the engine draws the
// character from here (its @font-face lists the characters in a unicode-range, so the
// file is fetched only when one of them is on screen).
//
// The glyphs are drawn here, in font units (1000 to the em, baseline at 0), as closed
// outlines of straight segments, clockwise; the file is built from them with every
// table a strict font checker asks for, so it is the same bytes at every build.

export const FAMILY = 'Qiro Symbols';
const POSTSCRIPT_NAME = 'QiroSymbols-Regular';
const UNITS_PER_EM = 1000;
const ASCENT = 880;
const DESCENT = -210;

// The plus sits on the maths axis of the Latin fonts beside it (about half their
// x-height above the baseline), with arms of a regular weight; its advance is a full
// em, as for every fullwidth form.
function plusOutline({ centreX = 500, centreY = 300, arm = 300, half = 45 } = {}) {
  const [l, r, b, t] = [centreX - arm, centreX + arm, centreY - arm, centreY + arm];
  const [il, ir, ib, it] = [centreX - half, centreX + half, centreY - half, centreY + half];
  return [[[il, t], [ir, t], [ir, it], [r, it], [r, ib], [ir, ib], [ir, b], [il, b], [il, ib], [l, ib], [l, it], [il, it]]];
}

// Glyph 0 is the required .notdef (empty); each further glyph maps one character.
export const GLYPHS = Object.freeze([
  Object.freeze({ name: '.notdef', code: null, advance: 500, contours: [] }),
  Object.freeze({ name: 'uniFF0B', code: 0xff0b, advance: 1000, contours: plusOutline() }),
]);

// ---- writing big-endian values --------------------------------------------------

class Writer {
  constructor() {
    this.bytes = [];
  }

  u8(value) {
    this.bytes.push(value & 0xff);
    return this;
  }

  u16(value) {
    return this.u8(value >> 8).u8(value);
  }

  i16(value) {
    return this.u16(value < 0 ? value + 0x10000 : value);
  }

  u32(value) {
    return this.u16(Math.floor(value / 0x10000) & 0xffff).u16(value & 0xffff);
  }

  tag(text) {
    for (const char of text) this.u8(char.charCodeAt(0));
    return this;
  }

  zeros(count) {
    for (let i = 0; i < count; i += 1) this.u8(0);
    return this;
  }

  raw(bytes) {
    for (const byte of bytes) this.u8(byte);
    return this;
  }

  done() {
    return Uint8Array.from(this.bytes);
  }
}

function bounds(points) {
  const xs = points.map(([x]) => x);
  const ys = points.map(([, y]) => y);
  return { xMin: Math.min(...xs), yMin: Math.min(...ys), xMax: Math.max(...xs), yMax: Math.max(...ys) };
}

// ---- the tables ------------------------------------------------------------------

function glyphData(glyph) {
  if (!glyph.contours.length) return new Uint8Array(0);
  const points = glyph.contours.flat();
  const box = bounds(points);
  const writer = new Writer().i16(glyph.contours.length).i16(box.xMin).i16(box.yMin).i16(box.xMax).i16(box.yMax);
  let end = -1;
  for (const contour of glyph.contours) {
    end += contour.length;
    writer.u16(end);
  }
  writer.u16(0); // no instructions
  for (let i = 0; i < points.length; i += 1) writer.u8(0x01); // on-curve; coordinates as 16-bit deltas
  let last = 0;
  for (const [x] of points) {
    writer.i16(x - last);
    last = x;
  }
  last = 0;
  for (const [, y] of points) {
    writer.i16(y - last);
    last = y;
  }
  return writer.done();
}

function nameTable() {
  const records = [
    [1, FAMILY], [2, 'Regular'], [3, `${POSTSCRIPT_NAME};1.000`], [4, `${FAMILY} Regular`],
    [5, 'Version 1.000'], [6, POSTSCRIPT_NAME],
  ];
  const encoded = records.map(([id, text]) => {
    const bytes = [];
    for (const char of text) {
      const code = char.charCodeAt(0);
      bytes.push(code >> 8, code & 0xff);
    }
    return { id, bytes };
  });
  const writer = new Writer().u16(0).u16(encoded.length).u16(6 + 12 * encoded.length);
  let offset = 0;
  for (const { id, bytes } of encoded) {
    writer.u16(3).u16(1).u16(0x409).u16(id).u16(bytes.length).u16(offset); // Windows, Unicode BMP, en-US
    offset += bytes.length;
  }
  for (const { bytes } of encoded) writer.raw(bytes);
  return writer.done();
}

// Format 4, one segment a mapped character and the closing 0xFFFF segment.
function cmapTable() {
  const mapped = GLYPHS.map((glyph, index) => ({ code: glyph.code, index })).filter(({ code }) => code !== null)
    .sort((a, b) => a.code - b.code);
  const segments = [...mapped.map(({ code, index }) => ({ start: code, end: code, delta: (index - code + 0x10000) % 0x10000 })),
    { start: 0xffff, end: 0xffff, delta: 1 }];
  const count = segments.length;
  const searchRange = 2 * 2 ** Math.floor(Math.log2(count));
  const subtable = new Writer().u16(4).u16(16 + 8 * count).u16(0).u16(2 * count).u16(searchRange)
    .u16(Math.log2(searchRange / 2)).u16(2 * count - searchRange);
  for (const { end } of segments) subtable.u16(end);
  subtable.u16(0);
  for (const { start } of segments) subtable.u16(start);
  for (const { delta } of segments) subtable.u16(delta);
  for (let i = 0; i < count; i += 1) subtable.u16(0);
  return new Writer().u16(0).u16(1).u16(3).u16(1).u32(12).raw(subtable.done()).done();
}

function os2Table(box) {
  const codes = GLYPHS.map((glyph) => glyph.code).filter((code) => code !== null);
  return new Writer()
    .u16(4).i16(Math.round(GLYPHS.reduce((sum, glyph) => sum + glyph.advance, 0) / GLYPHS.length))
    .u16(400).u16(5).u16(0) // weight, width, no embedding restriction
    .i16(650).i16(700).i16(0).i16(140).i16(650).i16(700).i16(0).i16(480) // sub- and superscripts
    .i16(50).i16(300).i16(0) // strikeout, family class
    .zeros(10) // panose
    .u32(0).u32(0).u32(1 << 4).u32(0) // Unicode ranges: Halfwidth and Fullwidth Forms
    .tag('QIRO').u16(0x0040) // vendor, regular
    .u16(Math.min(...codes)).u16(Math.max(...codes))
    .i16(ASCENT).i16(DESCENT).i16(0).u16(Math.max(ASCENT, box.yMax)).u16(Math.max(-DESCENT, -box.yMin))
    .u32(1).u32(0) // code pages: Latin 1
    .i16(500).i16(700).u16(0).u16(0x20).u16(0)
    .done();
}

function checksum(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    sum = (sum + (((bytes[i] ?? 0) << 24) >>> 0) + ((bytes[i + 1] ?? 0) << 16) + ((bytes[i + 2] ?? 0) << 8) + (bytes[i + 3] ?? 0)) >>> 0;
  }
  return sum;
}

// The whole font file.
export function symbolFont() {
  const glyphs = GLYPHS.map(glyphData);
  const padded = glyphs.map((data) => (data.length % 2 ? Uint8Array.from([...data, 0]) : data));
  const offsets = [0];
  for (const data of padded) offsets.push(offsets[offsets.length - 1] + data.length);
  const box = bounds(GLYPHS.flatMap((glyph) => glyph.contours.flat()));
  const maxPoints = Math.max(...GLYPHS.map((glyph) => glyph.contours.flat().length));
  const maxContours = Math.max(...GLYPHS.map((glyph) => glyph.contours.length));
  const advanceMax = Math.max(...GLYPHS.map((glyph) => glyph.advance));
  const drawn = GLYPHS.filter((glyph) => glyph.contours.length).map((glyph) => ({ glyph, box: bounds(glyph.contours.flat()) }));

  const tables = {
    'OS/2': os2Table(box),
    cmap: cmapTable(),
    glyf: Uint8Array.from(padded.flatMap((data) => [...data])),
    head: new Writer().u32(0x00010000).u32(0x00010000).u32(0).u32(0x5f0f3cf5).u16(0x000b).u16(UNITS_PER_EM)
      .zeros(16) // created and modified: none, so every build gives the same bytes
      .i16(box.xMin).i16(box.yMin).i16(box.xMax).i16(box.yMax)
      .u16(0).u16(8).i16(2).i16(0).i16(0) // style, smallest size, direction, short offsets, glyph format
      .done(),
    hhea: new Writer().u32(0x00010000).i16(ASCENT).i16(DESCENT).i16(0).u16(advanceMax)
      .i16(Math.min(...drawn.map(({ box: b }) => b.xMin)))
      .i16(Math.min(...drawn.map(({ glyph, box: b }) => glyph.advance - b.xMax)))
      .i16(Math.max(...drawn.map(({ box: b }) => b.xMax)))
      .i16(1).i16(0).i16(0).zeros(8).i16(0).u16(GLYPHS.length)
      .done(),
    hmtx: (() => {
      const writer = new Writer();
      for (const glyph of GLYPHS) writer.u16(glyph.advance).i16(glyph.contours.length ? bounds(glyph.contours.flat()).xMin : 0);
      return writer.done();
    })(),
    loca: (() => {
      const writer = new Writer();
      for (const offset of offsets) writer.u16(offset / 2);
      return writer.done();
    })(),
    maxp: new Writer().u32(0x00010000).u16(GLYPHS.length).u16(maxPoints).u16(maxContours).u16(0).u16(0)
      .u16(2).zeros(16).done(), // two zones; no twilight points, storage, functions or instructions
    name: nameTable(),
    post: new Writer().u32(0x00030000).u32(0).i16(-100).i16(50).u32(0).zeros(16).done(),
  };

  const tags = Object.keys(tables).sort();
  const searchRange = 16 * 2 ** Math.floor(Math.log2(tags.length));
  const header = new Writer().u32(0x00010000).u16(tags.length).u16(searchRange)
    .u16(Math.log2(searchRange / 16)).u16(tags.length * 16 - searchRange);
  let offset = 12 + 16 * tags.length;
  const body = [];
  for (const tag of tags) {
    const data = tables[tag];
    header.tag(tag.padEnd(4, ' ')).u32(checksum(data)).u32(offset).u32(data.length);
    const aligned = Uint8Array.from([...data, ...new Array((4 - (data.length % 4)) % 4).fill(0)]);
    body.push(aligned);
    offset += aligned.length;
  }
  const font = Uint8Array.from([...header.done(), ...body.flatMap((data) => [...data])]);
  // The head table's checkSumAdjustment makes the whole file sum to the magic value.
  const adjustment = (0xb1b0afba - checksum(font) + 0x100000000) % 0x100000000;
  const headOffset = 12 + 16 * tags.length + body.slice(0, tags.indexOf('head')).reduce((sum, data) => sum + data.length, 0);
  new DataView(font.buffer).setUint32(headOffset + 8, adjustment);
  return font;
}

// The characters the font holds, as the unicode-range of its @font-face.
export function unicodeRange() {
  return GLYPHS.filter((glyph) => glyph.code !== null).map((glyph) => `U+${glyph.code.toString(16).toUpperCase()}`).join(', ');
}
