// "legal/THIRD_PARTY_LICENSES.html", made from what the program actually ships and links:
// the page's scripts and fonts and the help site's libraries at the versions node_modules
// pins, each with its own licence file, and the native libraries the build links
// (cmake/Dependencies.cmake), each at the version pkg-config reports with the Debian
// package's copyright file, which holds the full licence texts (poppler's GPL included).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { escapeHtml } from './markdown.mjs';

// [package, what it is, licence file]
const SHIPPED_PACKAGES = [
  ['chart.js', 'Chart.js', 'LICENSE.md'],
  ['@kurkle/color', '@kurkle/color (inclus dans Chart.js)', 'LICENSE.md'],
  ['papaparse', 'Papa Parse', 'LICENSE'],
  ['lunr', 'lunr (recherche de l\'aide)', 'LICENSE'],
  ['lunr-languages', 'lunr-languages (recherche de l\'aide)', 'LICENSE'],
  ['glightbox', 'GLightbox (visionneuse de l\'aide)', 'LICENSE.md'],
  ['@fontsource/archivo', 'Archivo (police)', 'LICENSE'],
  ['@fontsource/ibm-plex-mono', 'IBM Plex Mono (police)', 'LICENSE'],
];

const STYLE = `body{font:14px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;max-width:900px;margin:0 auto;padding:24px;color:#1e293b}
h2{font-size:17px;border-top:1px solid #cbd5e1;padding-top:14px;margin-top:28px}table{width:100%;border-collapse:collapse}
th,td{text-align:left;padding:3px 8px;border-bottom:1px solid #e2e8f0;vertical-align:top}pre{white-space:pre-wrap;background:#f1f5f9;font-size:12px;padding:10px;border-radius:6px}`;

function run(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

function readIf(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
}

function shippedComponents(root) {
  return SHIPPED_PACKAGES.map(([name, label, licenceFile]) => {
    const folder = path.join(root, 'node_modules', name);
    const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
    const repository = typeof manifest.repository === 'string' ? manifest.repository : manifest.repository?.url ?? manifest.homepage ?? '';
    return {
      name: label, version: manifest.version, licence: manifest.license ?? '?',
      source: repository.replace(/^git\+/, '').replace(/\.git$/, ''),
      text: readIf(path.join(folder, licenceFile)),
    };
  });
}

// The modules the build links, read from the dependency file itself.
function linkedModules(root) {
  const text = fs.readFileSync(path.join(root, 'cmake/Dependencies.cmake'), 'utf8');
  const modules = [];
  for (const match of text.matchAll(/pkg_check_modules\(\w+\s+REQUIRED\s+IMPORTED_TARGET\s+([^)]+)\)/g)) {
    for (const name of match[1].trim().split(/\s+/)) if (!modules.includes(name)) modules.push(name);
  }
  // Libraries found by CMake's own package files (nlohmann_json is compiled in).
  for (const match of text.matchAll(/find_package\((\w+)/g)) {
    if (!modules.includes(match[1]) && run('pkg-config', ['--modversion', match[1]])) modules.push(match[1]);
  }
  return modules;
}

function firstLicence(copyright) {
  return /^License:\s*(.+)$/m.exec(copyright)?.[1].trim() ?? '?';
}

function nativeComponents(root) {
  const seen = new Map();
  for (const module of linkedModules(root)) {
    const version = run('pkg-config', ['--modversion', module]);
    const pcFile = path.join(run('pkg-config', ['--variable=pcfiledir', module]), `${module}.pc`);
    const devPackage = run('dpkg', ['-S', pcFile]).split(':')[0];
    const copyright = devPackage ? readIf(`/usr/share/doc/${devPackage}/copyright`) : '';
    const source = /^Source:\s*(\S+)/m.exec(copyright)?.[1] ?? '';
    const key = copyright || module;
    if (seen.has(key)) {
      seen.get(key).modules.push(module);
      continue;
    }
    seen.set(key, { name: module, modules: [module], version, licence: copyright ? firstLicence(copyright) : '?', source, package: devPackage, text: copyright });
  }
  return [...seen.values()];
}

function section(component) {
  return `<h2>${escapeHtml(component.name)} ${escapeHtml(component.version)}</h2>
<table><tr><th>Licence</th><td>${escapeHtml(component.licence)}</td></tr><tr><th>Source</th><td>${escapeHtml(component.source || '—')}</td></tr>${
    component.package ? `<tr><th>Paquet Debian</th><td>${escapeHtml(component.package)}</td></tr>` : ''}${
    component.modules?.length > 1 ? `<tr><th>Modules</th><td>${escapeHtml(component.modules.join(', '))}</td></tr>` : ''}</table>
<pre>${escapeHtml(component.text || 'Texte de licence introuvable sur la machine de construction.')}</pre>`;
}

export function licencePage(root) {
  const scripts = shippedComponents(root);
  const native = nativeComponents(root);
  const counts = new Map();
  for (const component of native) counts.set(component.licence, (counts.get(component.licence) ?? 0) + 1);
  const summary = [...counts.entries()].sort((a, b) => a[0].localeCompare(b[0]))
    .map(([licence, count]) => `<tr><td>${escapeHtml(licence)}</td><td>${count}</td></tr>`).join('');
  return `<!doctype html>
<html lang="fr">
<head>
<meta charset="utf-8">
<title>Qiro Vantor — Licences tierces</title>
<style>
${STYLE}
</style>
</head>
<body>
<h1>Qiro Vantor — Licences des composants tiers</h1>
<p>L'application contient des composants open source, utilisés selon les licences qui suivent. Cette liste est établie à la construction du programme, à partir des composants livrés et des bibliothèques liées.</p>
<h2>Bibliothèques JavaScript et polices</h2>
<table><tr><th>Composant</th><th>Version</th><th>Licence</th></tr>${scripts.map((c) => `<tr><td>${escapeHtml(c.name)}</td><td>${escapeHtml(c.version)}</td><td>${escapeHtml(c.licence)}</td></tr>`).join('')}</table>
<h2>Composants natifs par licence</h2>
<p>Licence principale de chaque bibliothèque liée (le fichier de chaque paquet, plus bas, détaille les licences de ses parties).</p>
<table><tr><th>Licence</th><th>Composants</th></tr>${summary}</table>
${scripts.map(section).join('\n')}
${native.map(section).join('\n')}
</body>
</html>
`;
}

export function buildLicenceList({ root, out }) {
  const file = path.join(out, 'legal/THIRD_PARTY_LICENSES.html');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, licencePage(root));
}
