// The help site, built from the chapters' Markdown (docs/help/<lang>/) into
// <out>/docs/<lang>/: one page per chapter of the page's own chapter table, the search
// index (JSON and script forms), the sitemap (plain and gzip), the site's style and
// scripts, the lunr files (lunr 2.3.9 with lunr-languages) and the image viewer
// (GLightbox 3.3.1) from node_modules at their pinned versions, and the screenshots.
// Nothing depends on the clock or the file system's order: the same sources give the
// same bytes.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { HELP_CHAPTERS, HELP_LANGUAGES, HELP_TABS } from '../../frontend/src/logic/help_chapters.js';
import { HELP_SITE_NAME, HELP_VERSION } from '../../frontend/src/logic/help_version.js';
import { escapeHtml, renderMarkdown } from './markdown.mjs';

const LANGUAGE_NAMES = { fr: 'Français', en: 'English' };
const OTHER = { fr: 'en', en: 'fr' };
// The theme's texts of the search, by language ("#" stands for the count).
export const SEARCH_TEXTS = {
  fr: { placeholder: 'Rechercher', initializing: 'Initialisation de la recherche', type: 'Taper pour démarrer la recherche',
    none: 'Aucun document trouvé', one: '1 document trouvé', other: '# documents trouvés', moreOne: '1 de plus sur cette page',
    moreOther: '# de plus sur cette page', missing: 'Non trouvé' },
  en: { placeholder: 'Search', initializing: 'Initializing search', type: 'Type to start searching',
    none: 'No matching documents', one: '1 matching document', other: '# matching documents', moreOne: '1 more on this page',
    moreOther: '# more on this page', missing: 'Missing' },
};
const UI = {
  fr: { previous: 'Précédent', next: 'Suivant', notFound: '404 - Not found', notice: 'Qiro Vantor — logiciel édité par Marlune.', legal: 'Documents légaux', contact: 'Contact', toc: 'Sur cette page' },
  en: { previous: 'Previous', next: 'Next', notFound: '404 - Not found', notice: 'Qiro Vantor — software published by Marlune.', legal: 'Legal documents', contact: 'Contact', toc: 'On this page' },
};
const LUNR_RAW = ['tinyseg.js', 'wordcut.js'];

// The sources' date, for the sitemap: SOURCE_DATE_EPOCH when the build sets it, else the
// date of the last commit that changed the help's sources; never the clock.
export function sourceDate(root) {
  const epoch = process.env.SOURCE_DATE_EPOCH;
  if (epoch && /^\d+$/.test(epoch)) return new Date(Number(epoch) * 1000).toISOString().slice(0, 10);
  try {
    const date = execFileSync('git', ['log', '-1', '--format=%cs', '--', 'docs/help'], { cwd: root, encoding: 'utf8' }).trim();
    if (/^\d{4}-\d{2}-\d{2}$/.test(date)) return date;
  } catch {
    // not a repository: no date
  }
  return null;
}

// The lunr index the worker would build, built here once: the worker loads it instead of
// indexing every section at the first search (the search index's optional "index").
const require = createRequire(import.meta.url);
export function prebuiltIndex(root, lang, docs) {
  const load = (name) => require(path.join(root, 'node_modules', name));
  const lunr = load('lunr');
  if (lang !== 'en') {
    load('lunr-languages/lunr.stemmer.support.js')(lunr);
    load(`lunr-languages/lunr.${lang}.js`)(lunr);
  }
  lunr.tokenizer.separator = /[\s\-]+/;
  const plain = (html) => String(html).replace(/<[^>]*>/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"').replace(/&amp;/g, '&').replace(/\s+/g, ' ').trim();
  const index = lunr(function setUp() {
    if (lang !== 'en') this.use(lunr[lang]);
    this.ref('location');
    this.field('title', { boost: 1000 });
    this.field('text', { boost: 1 });
    for (const doc of docs) this.add({ ...doc, text: plain(doc.text) });
  });
  return index.toJSON();
}

function write(file, content) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

function pageTitle(chapter, lang) {
  return chapter.file[lang] === 'index.html' ? HELP_SITE_NAME : `${chapter.short[lang]} - ${HELP_SITE_NAME}`;
}

function navigation(lang, current, root) {
  const tabs = HELP_TABS.map(([id, fr, en]) => {
    const first = HELP_CHAPTERS.find((chapter) => chapter.tab === id);
    const active = current && current.tab === id ? ' class="active"' : '';
    return `<li${active}><a href="${root}${first.file[lang]}">${escapeHtml(lang === 'fr' ? fr : en)}</a></li>`;
  }).join('');
  const side = HELP_CHAPTERS.filter((chapter) => current && chapter.tab === current.tab).map((chapter) => {
    const active = chapter === current ? ' class="active"' : '';
    return `<li${active}><a href="${chapter.file[lang]}">${escapeHtml(chapter.short[lang])}</a></li>`;
  }).join('');
  return { tabs: `<nav class="qv-tabs"><ul>${tabs}</ul></nav>`, side: `<nav class="qv-side"><ul>${side}</ul></nav>` };
}

function layout({ lang, title, chapter, body, toc, prevNext, root = '', deployment }) {
  const nav = navigation(lang, chapter, root);
  const other = OTHER[lang];
  const config = JSON.stringify({ lang, search: `${root}search/search_index.json`, worker: `${root}assets/javascripts/search_worker.js`, texts: SEARCH_TEXTS[lang] });
  const alternates = chapter
    ? HELP_LANGUAGES.map((language) => `<link rel="alternate" hreflang="${language}" href="${language === lang ? '' : `../${language}/`}${chapter.file[language]}">`).join('\n')
    : '';
  const ui = UI[lang];
  return `<!doctype html>
<html lang="${lang}" class="qv-help">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)}</title>
<link rel="icon" href="${root}assets/logo.png">
${alternates}
<link rel="stylesheet" href="${root}assets/stylesheets/main.css">
<link rel="stylesheet" href="${root}assets/glightbox/glightbox.min.css">
<link rel="stylesheet" href="${root}assets/changelog.css">
<link rel="stylesheet" href="${root}stylesheets/extra.css">
<script id="qv-config" type="application/json">${config.replace(/</g, '\\u003c')}</script>
</head>
<body>
<header class="qv-header">
<a class="qv-brand" href="${root}index.html"><img src="${root}assets/logo.png" alt="" class="qv-logo"><span>${escapeHtml(HELP_SITE_NAME)}</span></a>
<form class="qv-search" role="search"><input type="search" id="qv-search-input" placeholder="${escapeHtml(SEARCH_TEXTS[lang].placeholder)}" autocomplete="off" aria-label="${escapeHtml(SEARCH_TEXTS[lang].placeholder)}"><div id="qv-search-results" class="qv-results" hidden></div></form>
<nav class="qv-lang"><a href="${root}../${lang}/index.html" lang="${lang}" class="active">${LANGUAGE_NAMES[lang]}</a> · <a href="${root}../${other}/index.html" lang="${other}" hreflang="${other}">${LANGUAGE_NAMES[other]}</a></nav>
</header>
${nav.tabs}
<div class="qv-main">
${nav.side}
<main class="qv-content">
${body}
${prevNext ?? ''}
</main>
${toc ? `<nav class="qv-toc"><p>${escapeHtml(ui.toc)}</p>${toc}</nav>` : ''}
</div>
<footer class="qv-footer"><p>${escapeHtml(ui.notice)} <a href="https://${escapeHtml(deployment.makerHost)}/legal/" class="external" rel="noopener">${escapeHtml(ui.legal)}</a> · ${escapeHtml(ui.contact)} : <a href="mailto:${escapeHtml(deployment.supportAddress)}" class="external">${escapeHtml(deployment.supportAddress)}</a> · v${HELP_VERSION}</p></footer>
<script src="${root}assets/javascripts/site.js"></script>
<script src="${root}assets/glightbox/glightbox.min.js"></script>
<script src="${root}assets/changelog.js"></script>
</body>
</html>
`;
}

function prevNextLinks(index, lang) {
  const ui = UI[lang];
  const previous = HELP_CHAPTERS[index - 1];
  const next = HELP_CHAPTERS[index + 1];
  return `<nav class="qv-footer-nav">${previous ? `<a class="prev" href="${previous.file[lang]}">← ${escapeHtml(ui.previous)} : ${escapeHtml(previous.short[lang])}</a>` : '<span></span>'}${
    next ? `<a class="next" href="${next.file[lang]}">${escapeHtml(ui.next)} : ${escapeHtml(next.short[lang])} →</a>` : '<span></span>'}</nav>`;
}

// Reads a chapter's source; its first heading must be the chapter's title.
function chapterSource(sources, lang, chapter) {
  const file = path.join(sources, lang, chapter.file[lang].replace(/\.html$/, '.md'));
  if (!fs.existsSync(file)) throw new Error(`help: missing source ${path.relative(process.cwd(), file)}`);
  const page = renderMarkdown(fs.readFileSync(file, 'utf8'));
  if (page.title !== chapter.title[lang]) {
    throw new Error(`help: ${chapter.file[lang]} (${lang}) is titled ${JSON.stringify(page.title)}, not ${JSON.stringify(chapter.title[lang])}`);
  }
  return page;
}

function copyFrom(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to);
}

function sortedFiles(folder) {
  return fs.existsSync(folder) ? fs.readdirSync(folder).filter((name) => !name.startsWith('.')).sort() : [];
}

// root: the repository; out: the web folder; deployment: {makerHost, supportAddress}.
export function buildHelpSite({ root, out, deployment }) {
  const sources = path.join(root, 'docs/help');
  const modules = path.join(root, 'node_modules');
  const theme = path.join(root, 'tools/help_site/theme');
  for (const lang of HELP_LANGUAGES) {
    const folder = path.join(out, 'docs', lang);
    const docs = [];
    const urls = [];
    HELP_CHAPTERS.forEach((chapter, index) => {
      const page = chapterSource(sources, lang, chapter);
      const file = chapter.file[lang];
      const toc = page.sections.filter((s) => s.level === 2).map((s) => `<li><a href="#${s.id}">${escapeHtml(s.title)}</a></li>`).join('');
      write(path.join(folder, file), layout({
        lang, title: pageTitle(chapter, lang), chapter, body: page.html, toc: toc ? `<ul>${toc}</ul>` : '',
        prevNext: prevNextLinks(index, lang), deployment,
      }));
      docs.push({ location: file, title: chapter.short[lang], text: '' });
      for (const section of page.sections) docs.push({ location: `${file}#${section.id}`, title: section.title, text: section.html });
      urls.push(`https://${deployment.makerHost}/docs/${lang}/${file}`);
    });
    // The theme's not-found page names its files from the online site's root.
    write(path.join(folder, '404.html'), layout({
      lang, title: HELP_SITE_NAME, chapter: null, body: `<h1>${UI[lang].notFound}</h1>`, root: `/docs/${lang}/`, deployment,
    }).replace(/href="\/docs\/[a-z]{2}\/\.\.\//g, 'href="/docs/'));
    const index = { config: { lang: [lang], separator: '[\\s\\-]+', pipeline: ['stopWordFilter'], fields: { title: { boost: 1000 }, text: { boost: 1 }, tags: { boost: 1000000 } } }, docs, index: prebuiltIndex(root, lang, docs) };
    const json = JSON.stringify(index);
    write(path.join(folder, 'search/search_index.json'), json);
    write(path.join(folder, 'search/search_index.js'), `var __index = ${json}`);
    const sitemap = `<?xml version="1.0" encoding="UTF-8"?>\n<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n${
      urls.map((url) => `    <url>\n         <loc>${escapeHtml(url)}</loc>${deployment.releaseDate ? `\n         <lastmod>${deployment.releaseDate}</lastmod>` : ''}\n    </url>`).join('\n')}\n</urlset>`;
    write(path.join(folder, 'sitemap.xml'), sitemap);
    // gzip with no name and no time in its header: the same bytes on every build.
    write(path.join(folder, 'sitemap.xml.gz'), zlib.gzipSync(Buffer.from(sitemap), { level: 9 }));
    for (const name of sortedFiles(theme)) copyFrom(path.join(theme, name), path.join(folder, themeTarget(name)));
    // The worker carries lunr and this language's stemmer in front of its own code, so
    // starting it fetches one file instead of four in a row.
    const bundled = ['lunr/lunr.min.js', ...(lang === 'en' ? [] : ['lunr-languages/min/lunr.stemmer.support.min.js', `lunr-languages/min/lunr.${lang}.min.js`])];
    write(path.join(folder, 'assets/javascripts/search_worker.js'), [
      ...bundled.map((name) => fs.readFileSync(path.join(modules, name), 'utf8').replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '\n').trimEnd()),
      fs.readFileSync(path.join(theme, 'search_worker.js'), 'utf8'),
    ].join(';\n'));
    copyFrom(path.join(modules, 'lunr/lunr.min.js'), path.join(folder, 'assets/javascripts/lunr/lunr.min.js'));
    for (const name of sortedFiles(path.join(modules, 'lunr-languages/min'))) {
      copyFrom(path.join(modules, 'lunr-languages/min', name), path.join(folder, 'assets/javascripts/lunr/min', name));
    }
    for (const name of LUNR_RAW) copyFrom(path.join(modules, 'lunr-languages', name), path.join(folder, 'assets/javascripts/lunr', name));
    copyFrom(path.join(modules, 'glightbox/dist/js/glightbox.min.js'), path.join(folder, 'assets/glightbox/glightbox.min.js'));
    copyFrom(path.join(modules, 'glightbox/dist/css/glightbox.min.css'), path.join(folder, 'assets/glightbox/glightbox.min.css'));
    for (const name of sortedFiles(path.join(sources, 'img'))) copyFrom(path.join(sources, 'img', name), path.join(folder, 'img', name));
  }
}

// theme/<name>: "extra.css" is the site's own overrides, "changelog.*" the version cards,
// the logo and favicon, the rest the theme's scripts and style.
function themeTarget(name) {
  if (name === 'extra.css') return 'stylesheets/extra.css';
  if (name.startsWith('changelog.')) return `assets/${name}`;
  if (name === 'logo.png') return 'assets/logo.png';
  if (name === 'favicon.png') return 'assets/images/favicon.png';
  if (name.endsWith('.css')) return `assets/stylesheets/${name}`;
  return `assets/javascripts/${name}`;
}
