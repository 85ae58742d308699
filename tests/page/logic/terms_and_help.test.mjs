// The terms record (what the gate compares, what no configuration file can carry) and
// the help's chapter table (every chapter the page opens exists in both languages).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';

console.warn = () => {};
console.error = () => {};

const backing = new Map();
globalThis.localStorage = {
  getItem: (key) => (backing.has(key) ? backing.get(key) : null),
  setItem: (key, value) => backing.set(key, String(value)),
  removeItem: (key) => backing.delete(key),
};

const settings = await import('../../../frontend/src/core/settings.js');
const { acceptanceRecord, termsDue, termsRecord, validRecord } = await import('../../../frontend/src/terms/record.js');
const { TERMS_VERSION, termsPage, legalFolder, LEGAL_LANGUAGES, termsFile } = await import('../../../frontend/src/terms/version.js');
const { HELP_CHAPTERS, chapterOf, helpAddress } = await import('../../../frontend/src/logic/help_chapters.js');
const { HELP_VERSION, HELP_SITE_NAME } = await import('../../../frontend/src/logic/help_version.js');

const ACCEPTED = { version: '1.0', date: '2026-10-21T08:00:00.000Z' };

test('the gate is due unless the record names the current version exactly', () => {
  const cases = [
    [null, true], [ACCEPTED, false], [{ ...ACCEPTED, version: '0.9' }, true], [{ ...ACCEPTED, version: '1.0.1' }, true],
    [{ ...ACCEPTED, version: '2.0' }, true],
  ];
  for (const [record, due] of cases) assert.equal(termsDue(record), due, JSON.stringify(record));
  assert.equal(TERMS_VERSION, '1.0');
  const made = acceptanceRecord(new Date('2026-12-17T05:40:00Z'));
  assert.deepEqual(made, { version: '1.0', date: '2026-12-17T05:40:00.000Z' });
  assert.equal(termsDue(made), false);
});

test('a stored record is read into its two fields or refused, and the gate then shows', () => {
  const refused = ['1.0', 1, [], { version: '1.0' }, { date: ACCEPTED.date }, { version: '1.0', date: 'hier' },
    { version: '1.0', date: '2026-13-45T99:00:00Z' }, { version: '<b>', date: ACCEPTED.date }, { version: 1, date: ACCEPTED.date }];
  for (const value of refused) assert.equal(validRecord(value), undefined, JSON.stringify(value));
  const hostile = JSON.parse('{"version":"1.0","date":"2026-10-21T08:00:00.000Z","__proto__":{"polluted":true},"extra":1}');
  const read = validRecord(hostile);
  assert.deepEqual(Object.keys(read), ['version', 'date']);
  assert.equal(Object.getPrototypeOf(read), Object.prototype);
  assert.equal({}.polluted, undefined);
});

test('the acceptance record is never exported, imported, put in a profile or reset', () => {
  assert.equal(termsRecord.set(ACCEPTED), true);
  assert.equal(termsRecord.kind, 'state');
  assert.equal(JSON.stringify(settings.exportSettings()).includes('termsAccepted'), false);
  assert.equal(JSON.stringify(settings.profileValues()).includes('termsAccepted'), false);
  settings.resetSettings();
  assert.deepEqual(termsRecord.get(), ACCEPTED, 'Reset UI keeps it');
  termsRecord.reset();
  const exported = settings.exportSettings();
  settings.importSettings({ ...exported, settings: { ...exported.settings, termsAccepted: ACCEPTED } });
  assert.equal(termsRecord.get(), null, 'an import cannot pass the gate');
  assert.equal(backing.has('qv.termsAccepted'), false);
});

test('the agreement\'s file name comes from its version, in each language folder that exists', () => {
  assert.equal(termsFile(), `EULA_v${TERMS_VERSION}.html`);
  assert.equal(termsPage('fr'), `legal/EULA_v${TERMS_VERSION}.html`);
  assert.equal(termsPage('en'), `legal/en/EULA_v${TERMS_VERSION}.html`);
  for (const lang of LEGAL_LANGUAGES) {
    for (const file of [termsFile(), 'CGV_LICENCES.html', 'CONFIDENTIALITE_APP.html', 'CREDITS_NON_AFFILIATION.html', 'MENTIONS_LEGALES.html']) {
      const page = fs.readFileSync(`frontend/${legalFolder(lang)}${file}`, 'utf8');
      assert.match(page, new RegExp(`<html lang="${lang}">`), `${lang} ${file}`);
      assert.match(page, /1\.0/, `${lang} ${file} carries its version line`);
      assert.doesNotMatch(page, /<script/i, `${lang} ${file} runs nothing`);
    }
  }
});

// Every "?" button of the page and every view's F1 chapter.
function openHelpArguments() {
  const markup = fs.readFileSync('frontend/ewc_dashboard.html', 'utf8').replaceAll('&quot;', '"');
  const pairs = [...markup.matchAll(/data-act="openHelp:(\[[^\]]*\])"/g)].map((match) => JSON.parse(match[1]));
  const registry = fs.readFileSync('frontend/src/views/registry.js', 'utf8');
  for (const match of registry.matchAll(/\[\s*'([^']+\.html)',\s*'([^']+\.html)'\s*\]/g)) pairs.push([match[1], match[2]]);
  return pairs;
}

test('every chapter the page opens is in the chapter table, and each has a source in both languages', () => {
  const pairs = openHelpArguments();
  assert.ok(pairs.length >= 6, `${pairs.length} help arguments`);
  for (const [fr, en] of pairs) assert.ok(chapterOf(fr, en), `${fr} / ${en}`);
  assert.equal(HELP_CHAPTERS.length, 24);
  for (const chapter of HELP_CHAPTERS) {
    for (const lang of ['fr', 'en']) {
      const source = fs.readFileSync(`docs/help/${lang}/${chapter.file[lang].replace(/\.html$/, '.md')}`, 'utf8');
      assert.equal(source.split('\n')[0], `# ${chapter.title[lang]}`);
      assert.match(helpAddress(chapter, lang), new RegExp(`^/docs/${lang}/[^/]+\\.html$`), 'an explicit file');
    }
  }
});

test('one version names the documentation, the same as the program\'s', () => {
  const pkg = JSON.parse(fs.readFileSync('package.json', 'utf8'));
  assert.equal(HELP_VERSION, pkg.version);
  assert.equal(HELP_SITE_NAME, `Qiro Vantor ${pkg.version} — Documentation`);
  const app = JSON.parse(fs.readFileSync('config/app.json', 'utf8'));
  assert.equal(app.version ?? app.package?.version, pkg.version, 'app_version answers the configuration\'s version');
});
