// Builds the page's web content into one output folder:
//  - frontend/src/main.js and its modules are bundled into app.js (one classic
//    script, minified, no eval, no source map);
//  - every other file under frontend/ is copied as it stands (src/ excluded);
//  - the vendor scripts are copied from node_modules at their pinned versions;
//  - the fonts are copied from the @fontsource packages (pinned too) under the
//    names the page's @font-face rules use, each family with its licence text.
// Usage: node tools/frontend/build.mjs --out <folder>
import { build } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const frontend = path.join(root, 'frontend');

const VENDOR = [
  ['node_modules/chart.js/dist/chart.umd.js', 'vendor/chart.umd.min.js'],
  ['node_modules/papaparse/papaparse.min.js', 'vendor/papaparse.min.js'],
];

// One file per weight: the Latin subset, which holds every letter French and English
// need (é, è, ç, œ, «», €, —, …). Anything outside it, such as "↔", falls back per
// character to the next font of the page's font stack.
const FONT_WEIGHTS = [
  ['archivo', 'archivo', [400, 500, 600, 700, 800]],
  ['ibm-plex-mono', 'plexmono', [400, 500, 600]],
];
const FONTS = [
  ...FONT_WEIGHTS.flatMap(([pkg, name, weights]) => weights.map((weight) =>
    [`node_modules/@fontsource/${pkg}/files/${pkg}-latin-${weight}-normal.woff2`, `fonts/${name}-${weight}.woff2`])),
  ['node_modules/@fontsource/archivo/LICENSE', 'fonts/Archivo-OFL.txt'],
  ['node_modules/@fontsource/ibm-plex-mono/LICENSE', 'fonts/IBMPlexMono-OFL.txt'],
];

function parseArgs(argv) {
  const i = argv.indexOf('--out');
  if (i < 0 || !argv[i + 1]) throw new Error('usage: build.mjs --out <folder>');
  return { out: path.resolve(argv[i + 1]) };
}

function copyTree(from, to, skip) {
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const source = path.join(from, entry.name);
    if (skip(source)) continue;
    const target = path.join(to, entry.name);
    if (entry.isDirectory()) {
      fs.mkdirSync(target, { recursive: true });
      copyTree(source, target, skip);
    } else if (entry.isFile()) {
      fs.copyFileSync(source, target);
    }
  }
}

async function main() {
  const { out } = parseArgs(process.argv.slice(2));
  const staging = `${out}.staging`;
  fs.rmSync(staging, { recursive: true, force: true });
  fs.mkdirSync(staging, { recursive: true });

  const source = path.join(frontend, 'src');
  copyTree(frontend, staging, (p) => p === source || path.basename(p) === '.gitkeep');
  for (const [from, to] of VENDOR) {
    fs.mkdirSync(path.dirname(path.join(staging, to)), { recursive: true });
    // The source maps are not shipped, so their references go too.
    const text = fs.readFileSync(path.join(root, from), 'utf8').replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '\n');
    fs.writeFileSync(path.join(staging, to), text);
  }
  for (const [from, to] of FONTS) {
    fs.mkdirSync(path.dirname(path.join(staging, to)), { recursive: true });
    fs.copyFileSync(path.join(root, from), path.join(staging, to));
  }
  await build({
    entryPoints: [path.join(source, 'main.js')],
    outfile: path.join(staging, 'app.js'),
    bundle: true,
    format: 'iife',
    minify: true,
    sourcemap: false,
    legalComments: 'none',
    target: ['es2022'],
    logLevel: 'warning',
  });

  // Swap the finished folder in whole, so a failed build never leaves half a page.
  fs.rmSync(out, { recursive: true, force: true });
  fs.renameSync(staging, out);
}

main().catch((error) => {
  console.error(`[build] ${error.message}`);
  process.exit(1);
});
