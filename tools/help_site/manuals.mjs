// The two printable user manuals, "manuel_utilisateur.html" (French) and "manuel_en.html"
// (English), built from docs/manual/<lang>.html into the web folder's root. A source is
// a list of pages, each `<section data-page="7b" data-group="modes" data-title="…">`
// holding the page's body; this adds around them what every page shares: the header
// band with the page's title, the footer with the version and the page's number, the
// cover with its table of contents (built from the pages themselves, so a number can
// never point at the wrong page) and the print style. The documents hold no script and
// reach nothing outside them but the screenshots ("screenshots/…"), which must exist.
import fs from 'node:fs';
import path from 'node:path';
import { HELP_MANUALS } from '../../frontend/src/logic/help_chapters.js';
import { HELP_VERSION } from '../../frontend/src/logic/help_version.js';
import { escapeHtml } from './markdown.mjs';

export const MANUALS = {
  fr: {
    ...HELP_MANUALS.fr,
    cover: "Manuel d'utilisation",
    footer: `Qiro Vantor Dashboard · Manuel utilisateur · Qiro Vantor v${HELP_VERSION}`,
    contents: 'Sommaire',
    groups: { start: 'Démarrage', modes: 'Modes de données', features: 'Fonctionnalités' },
  },
  en: {
    ...HELP_MANUALS.en,
    cover: 'User Manual',
    footer: `Qiro Vantor Dashboard · User Manual v${HELP_VERSION}`,
    contents: 'Contents',
    groups: { start: 'Getting Started', modes: 'Data Modes', features: 'Features' },
  },
};
const GROUPS = ['start', 'modes', 'features'];

const STYLE = `
@page { size: A4; margin: 0; }
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body { background: #F4F4F4; color: #1F2937; font: 10.5px/1.5 "Helvetica Neue", Arial, "DejaVu Sans", sans-serif;
  -webkit-print-color-adjust: exact; print-color-adjust: exact; }
.page { display: flex; flex-direction: column; width: 210mm; min-height: 296.8mm; margin: 8mm auto; padding: 10mm 12mm;
  background: #FFFFFF; box-shadow: 0 2px 12px rgba(0, 0, 0, .18); }
.band { display: flex; justify-content: space-between; align-items: center; background: #111827; border-radius: 8px;
  padding: 9px 14px; margin-bottom: 12px; }
.band h1 { margin: 0; color: #F97316; font-size: 16px; }
.lettering { color: #FFFFFF; font-weight: 800; letter-spacing: 2px; font-size: 11px; white-space: nowrap; }
.lettering span { color: #F97316; }
h2 { margin: 12px 0 6px; color: #EA580C; font-size: 11.5px; text-transform: uppercase; letter-spacing: .6px;
  border-bottom: 2px solid #FED7AA; padding-bottom: 2px; }
p { margin: 0 0 6px; }
ul, ol { margin: 0 0 6px; padding-left: 18px; }
li { margin-bottom: 2px; }
ol.steps { list-style: none; counter-reset: step; padding-left: 0; }
ol.steps > li { counter-increment: step; position: relative; padding-left: 24px; margin-bottom: 4px; }
ol.steps > li::before { content: counter(step); position: absolute; left: 0; top: 0; width: 17px; height: 17px;
  border-radius: 50%; background: #F97316; color: #FFFFFF; font-weight: 700; font-size: 9.5px; text-align: center; line-height: 17px; }
table { width: 100%; border-collapse: collapse; margin: 4px 0 8px; font-size: 9.5px; }
th { background: #111827; color: #FFFFFF; text-align: left; padding: 4px 6px; }
td { padding: 3px 6px; border-bottom: 1px solid #E5E7EB; vertical-align: top; }
tr:nth-child(even) td { background: #FAFAFA; }
kbd { font: 600 9px/1 "DejaVu Sans Mono", monospace; border: 1px solid #D1D5DB; border-radius: 3px; padding: 1px 4px; background: #F9FAFB; }
.box { border-left: 4px solid; border-radius: 0 6px 6px 0; padding: 6px 10px; margin: 6px 0 8px; }
.box b:first-child { display: block; margin-bottom: 2px; }
.info { border-color: #3B82F6; background: #EFF6FF; }
.warn { border-color: #F97316; background: #FFF7ED; }
.tip { border-color: #10B981; background: #ECFDF5; }
figure { margin: 6px 0 8px; }
figure img { display: block; max-width: 100%; max-height: 92mm; margin: 0 auto; border: 1px solid #D1D5DB; border-radius: 6px; }
figcaption { text-align: center; color: #6B7280; font-size: 9px; margin-top: 3px; font-style: italic; }
.foot { margin-top: auto; padding-top: 6px; border-top: 1px solid #E5E7EB; display: flex; justify-content: space-between;
  color: #6B7280; font-size: 8.5px; }
.cover .hero { margin: 26mm 0 14mm; text-align: center; }
.cover .hero .kicker { color: #EA580C; text-transform: uppercase; letter-spacing: 3px; font-weight: 700; font-size: 12px; }
.cover .hero .name { font-size: 34px; font-weight: 800; color: #111827; margin: 6px 0; }
.cover .hero .edition { color: #4B5563; font-size: 12px; }
.toc { display: grid; grid-template-columns: repeat(3, 1fr); gap: 10px; }
.toc h2 { margin-top: 0; }
.toc ol { list-style: none; padding: 0; }
.toc li { display: flex; justify-content: space-between; gap: 6px; border-bottom: 1px dotted #D1D5DB; padding: 2px 0; }
.toc a { color: #111827; text-decoration: none; }
.toc .num { color: #EA580C; font-weight: 700; white-space: nowrap; }
.no-break { break-inside: avoid; page-break-inside: avoid; }
@media print {
  body { background: #FFFFFF; }
  .page { margin: 0; box-shadow: none; height: 296.8mm; overflow: hidden; break-after: page; page-break-after: always; }
  .page:last-child { break-after: auto; page-break-after: auto; }
}
`;

const SECTION = /<section data-page="([0-9]+b?)" data-group="([a-z]+)" data-title="([^"<>]+)">([\s\S]*?)<\/section>/g;

// What a source may not hold: scripts, handlers, frames, styles of its own, or any
// outside address but a screenshot (in-page anchors are fine).
function checkBody(where, body, root) {
  const refused = [/<script/i, /<iframe|<object|<embed|<link|<style|<base/i, /\son[a-z]+\s*=/i, /style\s*=/i, /javascript:/i];
  for (const pattern of refused) if (pattern.test(body)) throw new Error(`${where}: ${pattern} is not allowed in a manual`);
  for (const [, attribute, value] of body.matchAll(/\s(src|href|srcset)="([^"]*)"/g)) {
    if (attribute === 'href' && value.startsWith('#')) continue;
    if (attribute !== 'src' || !/^screenshots\/[a-z0-9_]+\.png$/.test(value)) throw new Error(`${where}: ${attribute}="${value}" is not a screenshot`);
    if (!fs.existsSync(path.join(root, 'frontend', value))) throw new Error(`${where}: ${value} does not exist`);
  }
}

// The pages of a source, checked: numbered 2, 3, … in order (a "b" page after its
// number's), each group once and in order.
export function readPages(root, lang) {
  const where = `docs/manual/${lang}.html`;
  const text = fs.readFileSync(path.join(root, where), 'utf8');
  const pages = [...text.matchAll(SECTION)].map(([, number, group, title, body]) => ({ number, group, title, body: body.trim() }));
  let expected = 2;
  let previous = null;
  for (const page of pages) {
    const where_ = `${where} P.${page.number}`;
    const plain = Number.parseInt(page.number, 10);
    const ok = page.number.endsWith('b') ? previous !== null && plain === expected - 1 && !previous.endsWith('b') : plain === expected;
    if (!ok) throw new Error(`${where_}: out of order`);
    if (!page.number.endsWith('b')) expected += 1;
    previous = page.number;
    if (!GROUPS.includes(page.group)) throw new Error(`${where_}: unknown group ${page.group}`);
    checkBody(where_, page.body, root);
  }
  const groups = pages.map((page) => page.group).filter((group, i, all) => group !== all[i - 1]);
  if (groups.join() !== GROUPS.join()) throw new Error(`${where}: groups ${groups.join()} are not ${GROUPS.join()}`);
  return pages;
}

function pageHtml(manual, { number, title, body, cover = false }) {
  return `<div class="page${cover ? ' cover' : ''}" id="p${number}">
<div class="band"><h1>${escapeHtml(title)}</h1><div class="lettering">QIRO <span>VANTOR</span></div></div>
${body}
<div class="foot"><span>${escapeHtml(manual.footer)}</span><span class="pno">P.${number}</span></div>
</div>`;
}

function coverHtml(manual, pages) {
  const groups = GROUPS.map((group) => {
    const items = pages.filter((page) => page.group === group)
      .map((page) => `<li><a href="#p${page.number}">${escapeHtml(page.title)}</a><span class="num">P.${page.number}</span></li>`);
    return `<div><h2>${escapeHtml(manual.groups[group])}</h2><ol>\n${items.join('\n')}\n</ol></div>`;
  });
  const body = `<div class="hero"><div class="kicker">${escapeHtml(manual.cover)}</div><div class="name">Qiro Vantor Dashboard</div>
<div class="edition">Version ${HELP_VERSION} · EWC · Endurance World Championship</div></div>
<nav class="toc" aria-label="${escapeHtml(manual.contents)}">
${groups.join('\n')}
</nav>`;
  return pageHtml(manual, { number: '1', title: manual.cover, body, cover: true });
}

export function renderManual(root, lang) {
  const manual = MANUALS[lang];
  const pages = readPages(root, lang).map((page) => ({ ...page, body: page.body.replaceAll('{{version}}', HELP_VERSION) }));
  return `<!DOCTYPE html>
<html lang="${lang}">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(manual.title)}</title>
<style>${STYLE}</style>
</head>
<body>
${[coverHtml(manual, pages), ...pages.map((page) => pageHtml(manual, page))].join('\n')}
</body>
</html>
`;
}

export function buildManuals({ root, out }) {
  for (const lang of Object.keys(MANUALS)) fs.writeFileSync(path.join(out, MANUALS[lang].file), renderManual(root, lang));
}
