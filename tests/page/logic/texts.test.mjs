import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createCatalogue, formatText } from '../../../frontend/src/logic/texts.js';
import { ID_LABELS, PAGE_TEXTS } from '../../../frontend/src/language/texts.js';

console.warn = () => {};
console.error = () => {};

const backing = new Map([['qv.lang', '"de"']]);
globalThis.localStorage = {
  getItem: (key) => (backing.has(key) ? backing.get(key) : null),
  setItem: (key, value) => backing.set(key, String(value)),
  removeItem: (key) => backing.delete(key),
};
const i18n = await import('../../../frontend/src/core/i18n.js');
const { listProblems } = await import('../../../frontend/src/core/problems.js');

test('a lookup falls back to French, never to the key, and fills its places', () => {
  const catalogue = createCatalogue(['fr', 'en']);
  assert.deepEqual(catalogue.register('a', { fr: { wel_x: 'Bonjour {name}', wel_y: 'Seul' }, en: { wel_x: 'Hello {name}' } }), []);
  assert.equal(catalogue.lookup('en', 'wel_x'), 'Hello {name}');
  assert.equal(catalogue.lookup('en', 'wel_y'), 'Seul');
  assert.equal(catalogue.lookup('en', 'wel_z'), undefined);
  assert.equal(catalogue.keyOfText('Seul'), 'wel_y');
  assert.equal(formatText('Étape {step} / {total}', { step: 3, total: 8 }), 'Étape 3 / 8');
  assert.equal(formatText('{a} et {b}', { a: 1 }), '1 et {b}');
});

test('a key another feature owns, a second text in one language and malformed entries are refused', () => {
  const catalogue = createCatalogue(['fr', 'en']);
  catalogue.register('welcome', { fr: { wel_go: 'Live' } });
  const refused = catalogue.register('tower', {
    fr: { wel_go: 'Écrasé', tower_ok: 'Bien', BadKey: 'x', tower_empty: '' },
    en: { tower_ok: 'Fine' },
    de: { tower_ok: 'Gut' },
  });
  assert.deepEqual(refused.map(({ key, language, reason, owner }) => [key, language, reason, owner]), [
    ['wel_go', 'fr', 'owner', 'welcome'],
    ['BadKey', 'fr', 'key', undefined],
    ['tower_empty', 'fr', 'text', undefined],
    ['tower_ok', 'de', 'language', undefined],
  ]);
  assert.equal(catalogue.lookup('fr', 'wel_go'), 'Live');
  assert.equal(catalogue.lookup('en', 'tower_ok'), 'Fine');
  assert.deepEqual(catalogue.register('tower', { fr: { tower_ok: 'Encore' } }).map((r) => r.reason), ['twice']);
  assert.equal(catalogue.lookup('fr', 'tower_ok'), 'Bien');
});

test('the page registers its texts; a second feature claiming one of them is reported and changes nothing', () => {
  i18n.registerTexts('page', PAGE_TEXTS);
  const before = listProblems().length;
  i18n.registerTexts('alerts', { fr: { set_save: 'Sauver' }, en: { al_new: 'New' } });
  const reported = listProblems().slice(before).map((entry) => entry.message);
  assert.deepEqual(reported, ['Texte set_save (fr) de alerts refusé : appartient déjà à page']);
  assert.equal(i18n.t('set_save'), 'Enregistrer');
  // al_new has no French text: English shows it, French has nothing to fall back to.
  assert.equal(i18n.setLanguage('en'), true);
  assert.equal(i18n.t('al_new'), 'New');
  assert.equal(i18n.t('tuto_step', { step: 2, total: 8 }), 'Step 2 / 8');
  assert.equal(i18n.translateFrench('Rechercher une action, un espace, une moto…'), 'Search for an action, a workspace, a bike…');
  assert.equal(i18n.translateFrench('Texte sans clé'), 'Texte sans clé');
  assert.equal(i18n.setLanguage('fr'), true);
  assert.equal(i18n.t('al_new'), '');
  assert.equal(i18n.t('nobody_key'), '');
  assert.ok(listProblems().some((entry) => entry.message === 'Texte inconnu : nobody_key'));
});

test('the language is French unless a valid choice is stored, and the choice is stored', () => {
  // The stored "de" is no language of ours.
  assert.equal(i18n.currentLanguage(), 'fr');
  assert.equal(i18n.setLanguage('de'), false);
  assert.equal(i18n.setLanguage('en'), true);
  assert.equal(backing.get('qv.lang'), '"en"');
  assert.equal(i18n.languageSetting.kind, 'preference');
  i18n.setLanguage('fr');
});

// An icon that opens a label: anything before the first letter or digit.
const leadingIcon = (text) => /^[^\p{L}\p{N}]*/u.exec(text)[0].trim();

test('both tables hold the same keys, every text is filled, and each English label keeps its icon', () => {
  assert.deepEqual(Object.keys(PAGE_TEXTS.en).sort(), Object.keys(PAGE_TEXTS.fr).sort());
  for (const key of Object.values(ID_LABELS)) assert.ok(PAGE_TEXTS.fr[key], key);
  const lost = Object.keys(PAGE_TEXTS.fr).filter((key) => leadingIcon(PAGE_TEXTS.fr[key]) !== leadingIcon(PAGE_TEXTS.en[key]));
  assert.deepEqual(lost, []);
  for (const [key, icon] of [['dw_arrange', '⊞'], ['tower_cols', '⚙'], ['set_dark', '☾'], ['sim_proj_title', '📈']]) {
    assert.equal(leadingIcon(PAGE_TEXTS.en[key]), icon, key);
  }
});

test('a count takes its language\u2019s singular: French for 0 and 1, English for 1 alone; without one, the plural', () => {
  i18n.registerTexts('counts', {
    fr: { tst_laps: '{count} tours', tst_laps_one: '{count} tour', tst_stints: '{count} relais' },
    en: { tst_laps: '{count} laps', tst_laps_one: '{count} lap', tst_stints: '{count} stints', tst_stints_one: '{count} stint' },
  });
  // [language, key, count, text]
  const CASES = [
    ['fr', 'tst_laps', 0, '0 tour'], ['fr', 'tst_laps', 1, '1 tour'], ['fr', 'tst_laps', 1.5, '1.5 tour'], ['fr', 'tst_laps', 2, '2 tours'],
    ['fr', 'tst_stints', 1, '1 relais'], ['fr', 'tst_stints', 26, '26 relais'],
    ['en', 'tst_laps', 0, '0 laps'], ['en', 'tst_laps', 1, '1 lap'], ['en', 'tst_laps', 2, '2 laps'],
    ['en', 'tst_stints', 1, '1 stint'], ['en', 'tst_stints', 26, '26 stints'],
  ];
  for (const [lang, key, count, text] of CASES) {
    i18n.setLanguage(lang);
    assert.equal(i18n.tCount(key, count), text, `${lang} ${key} ${count}`);
  }
  i18n.setLanguage('fr');
});
