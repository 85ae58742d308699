// Our own symbol font, read back as a font reader would: a sound file (every table's
// checksum and the whole file's), the characters it maps, the outline it draws, the
// same bytes at every build, and the stylesheet asking for exactly those characters.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { FAMILY, symbolFont, unicodeRange } from '../../../tools/frontend/symbol_font.mjs';

function checksum(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 4) {
    sum = (sum + (((bytes[i] ?? 0) << 24) >>> 0) + ((bytes[i + 1] ?? 0) << 16) + ((bytes[i + 2] ?? 0) << 8) + (bytes[i + 3] ?? 0)) >>> 0;
  }
  return sum;
}

function readFont(font) {
  const view = new DataView(font.buffer, font.byteOffset, font.byteLength);
  const tables = {};
  for (let i = 0; i < view.getUint16(4); i += 1) {
    const at = 12 + 16 * i;
    const tag = String.fromCharCode(...font.subarray(at, at + 4));
    tables[tag] = { sum: view.getUint32(at + 4), offset: view.getUint32(at + 8), length: view.getUint32(at + 12) };
  }
  const table = (tag) => new DataView(font.buffer, font.byteOffset + tables[tag].offset, tables[tag].length);
  // The glyph of a character through the Windows Unicode cmap, format 4.
  const glyphOf = (code) => {
    const cmap = table('cmap');
    const sub = cmap.getUint32(8);
    const count = cmap.getUint16(sub + 6) / 2;
    for (let s = 0; s < count; s += 1) {
      const end = cmap.getUint16(sub + 14 + 2 * s);
      const start = cmap.getUint16(sub + 16 + 2 * count + 2 * s);
      const delta = cmap.getUint16(sub + 16 + 4 * count + 2 * s);
      if (code >= start && code <= end) return (code + delta) % 0x10000;
    }
    return 0;
  };
  // A simple glyph's points (all on the curve, 16-bit deltas, as the font writes them).
  const pointsOf = (index) => {
    const loca = table('loca');
    const glyf = table('glyf');
    const from = 2 * loca.getUint16(2 * index);
    if (from === 2 * loca.getUint16(2 * index + 2)) return [];
    const contours = glyf.getInt16(from);
    const count = glyf.getUint16(from + 10 + 2 * (contours - 1)) + 1;
    const flags = from + 10 + 2 * contours + 2 + glyf.getUint16(from + 10 + 2 * contours);
    let x = 0;
    let y = 0;
    return Array.from({ length: count }, (_, k) => {
      x += glyf.getInt16(flags + count + 2 * k);
      y += glyf.getInt16(flags + 3 * count + 2 * k);
      return [x, y];
    });
  };
  const name = table('name');
  const names = {};
  for (let r = 0; r < name.getUint16(2); r += 1) {
    const at = 6 + 12 * r;
    const bytes = font.subarray(tables.name.offset + name.getUint16(4) + name.getUint16(at + 10), tables.name.offset + name.getUint16(4) + name.getUint16(at + 10) + name.getUint16(at + 8));
    names[name.getUint16(at + 6)] = String.fromCharCode(...Array.from({ length: bytes.length / 2 }, (_, k) => (bytes[2 * k] << 8) | bytes[2 * k + 1]));
  }
  return { tables, table, glyphOf, pointsOf, names };
}

test('the font file is sound: each table and the whole file check, and it reads as "Qiro Symbols"', () => {
  const font = symbolFont();
  const { tables, names } = readFont(font);
  assert.deepEqual(Object.keys(tables), ['OS/2', 'cmap', 'glyf', 'head', 'hhea', 'hmtx', 'loca', 'maxp', 'name', 'post']);
  for (const [tag, { sum, offset, length }] of Object.entries(tables)) {
    assert.equal(offset % 4, 0, `${tag} is aligned`);
    const bytes = Uint8Array.from(font.subarray(offset, offset + length));
    if (tag === 'head') bytes.fill(0, 8, 12); // the adjustment is left out of its own table's sum
    assert.equal(checksum(bytes), sum, `${tag} checksum`);
  }
  assert.equal(checksum(font), 0xb1b0afba, 'the whole file sums to the magic value');
  assert.deepEqual([names[1], names[2], names[6]], [FAMILY, 'Regular', 'QiroSymbols-Regular']);
  assert.deepEqual(symbolFont(), font, 'the same bytes at every build');
});

test('"＋" maps to a plus on the maths axis, a full em wide; other characters map to nothing', () => {
  const { glyphOf, pointsOf, table } = readFont(symbolFont());
  // [character, glyph]
  for (const [character, glyph] of [['＋', 1], ['+', 0], ['A', 0], ['↔', 0]]) assert.equal(glyphOf(character.codePointAt(0)), glyph, character);
  const points = pointsOf(1);
  const xs = points.map(([x]) => x);
  const ys = points.map(([, y]) => y);
  const advance = table('hmtx').getUint16(4);
  assert.equal(advance, table('head').getUint16(18), 'a full em');
  assert.equal(points.length, 12, 'one cross of twelve corners');
  assert.equal((Math.min(...xs) + Math.max(...xs)) / 2, advance / 2, 'centred in its advance');
  assert.equal(Math.max(...xs) - Math.min(...xs), Math.max(...ys) - Math.min(...ys), 'arms of equal length');
  // Clockwise, as TrueType's outer outlines are: the signed area is negative.
  const area = points.reduce((sum, [x, y], k) => {
    const [nx, ny] = points[(k + 1) % points.length];
    return sum + (x * ny - nx * y);
  }, 0);
  assert.ok(area < 0, `clockwise (${area})`);
});

test('the stylesheet declares the family for exactly the characters the font holds, in both font stacks', () => {
  const page = fs.readFileSync(path.resolve('frontend/ewc_dashboard.html'), 'utf8');
  const face = /@font-face \{ font-family: 'Qiro Symbols';[^}]*\}/.exec(page)?.[0] ?? '';
  assert.match(face, /src: url\(fonts\/qiro-symbols\.ttf\) format\('truetype'\)/);
  assert.equal(/unicode-range: ([^;]+);/.exec(face)?.[1], unicodeRange());
  for (const token of ['--sans', '--mono']) assert.match(page, new RegExp(`${token}: '[^']+', 'Qiro Symbols',`), token);
});
