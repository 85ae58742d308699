// Builds the page's web content into one output folder:
//  - frontend/src/main.js and its modules are bundled into app.js (one classic
//    script, minified, no eval, no source map);
//  - every other file under frontend/ is copied as it stands (src/ excluded);
//  - the vendor scripts are copied from node_modules at their pinned versions;
//  - the fonts are copied from the @fontsource packages (pinned too) under the
//    names the page's @font-face rules use, each family with its licence text, and
//    our own "Qiro Symbols" (symbol_font.mjs) is written as fonts/qiro-symbols.ttf;
//  - the deployment settings the page needs (the maker's host, the timing API's
//    host, the national series' live-timing hosts, the support address) are written
//    into the bundle as __QV_DEPLOYMENT__;
//    left out, the page keeps its example defaults.
// Usage: node tools/frontend/build.mjs --out <folder> [--maker-host <host>]
//          [--timing-api-host <host>] [--fsbk-host <host>] [--promosport-host <host>]
//          [--support-address <address>] [--updates on|off]
import { build } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { symbolFont } from './symbol_font.mjs';
import { buildHelpSite, sourceDate } from '../help_site/site.mjs';
import { buildLicenceList } from '../help_site/licences.mjs';
import { buildManuals } from '../help_site/manuals.mjs';
import { deployment as defaultDeployment } from '../../frontend/src/core/deployment.js';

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

// Plain lower-case DNS names only, as the policy's hosts: no setting can add a path,
// a port or a second origin to what the page reaches.
const HOST = /^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$/;
const ADDRESS = /^[A-Za-z0-9._%+-]+@[a-z0-9]([a-z0-9-]*[a-z0-9])?(\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$/;
const DEPLOYMENT_FLAGS = [
  ['--maker-host', 'makerHost', HOST],
  ['--timing-api-host', 'timingApiHost', HOST],
  ['--fsbk-host', 'fsbkHost', HOST],
  ['--promosport-host', 'promosportHost', HOST],
  ['--support-address', 'supportAddress', ADDRESS],
];

function parseArgs(argv) {
  const value = (flag) => {
    const i = argv.indexOf(flag);
    return i < 0 ? undefined : argv[i + 1];
  };
  const out = value('--out');
  if (!out) throw new Error('usage: build.mjs --out <folder>');
  const deployment = {};
  for (const [flag, key, pattern] of DEPLOYMENT_FLAGS) {
    const given = value(flag);
    if (given === undefined) continue;
    if (!pattern.test(given)) throw new Error(`${flag}: ${JSON.stringify(given)} is not a plain lower-case name`);
    deployment[key] = given;
  }
  // A host under the reserved ".example" name is no server: the features that need one stay hidden.
  deployment.makerConfigured = deployment.makerHost !== undefined && !deployment.makerHost.endsWith('.example');
  const updates = value('--updates');
  if (updates !== undefined) {
    if (updates !== 'on' && updates !== 'off') throw new Error('--updates: on or off');
    deployment.updates = updates === 'on';
  }
  return { out: path.resolve(out), deployment };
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
  const { out, deployment } = parseArgs(process.argv.slice(2));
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
  fs.writeFileSync(path.join(staging, 'fonts/qiro-symbols.ttf'), symbolFont());
  await build({
    entryPoints: [path.join(source, 'main.js')],
    outfile: path.join(staging, 'app.js'),
    bundle: true,
    format: 'iife',
    minify: true,
    sourcemap: false,
    legalComments: 'none',
    target: ['es2022'],
    define: { __QV_DEPLOYMENT__: JSON.stringify(deployment) },
    logLevel: 'warning',
  });

  const settings = { ...defaultDeployment, ...deployment };
  buildHelpSite({ root, out: staging, deployment: { ...settings, releaseDate: sourceDate(root) } });
  buildLicenceList({ root, out: staging });
  buildManuals({ root, out: staging });

  // Swap the finished folder in whole, so a failed build never leaves half a page.
  fs.rmSync(out, { recursive: true, force: true });
  fs.renameSync(staging, out);
}

main().catch((error) => {
  console.error(`[build] ${error.message}`);
  process.exit(1);
});
