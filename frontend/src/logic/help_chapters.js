// The help site's chapters, in navigation order: one table for the site generator (which
// writes a page for each) and the page (which opens only pages of this table).
// [tab, French file, English file, French title, English title, French short, English short]
export const HELP_TABS = Object.freeze([
  ['home', 'Accueil', 'Home'],
  ['start', 'Prise en main', 'Getting started'],
  ['race', 'En course', 'During the race'],
  ['read', 'Lire & analyser', 'Read & analyse'],
  ['strategy', 'Stratégie', 'Strategy'],
  ['custom', 'Personnaliser', 'Customise'],
  ['reference', 'Référence', 'Reference'],
]);

const rows = [
  ['home', 'index.html', 'index.html', 'Bienvenue dans Qiro Vantor', 'Welcome to Qiro Vantor', 'Accueil', 'Home'],
  ['start', '01-installation.html', '01-installation.html', 'Installation', 'Installation'],
  ['start', '03-2-configurer-la-cle-api-donnees-live.html', '03-2-configure-the-api-key-live-data.html', '2. Configurer la clé API (données live)', '2. Configure the API key (live data)'],
  ['start', '04-3-presentation-de-l-interface.html', '04-3-interface-overview.html', "3. Présentation de l'interface", '3. Interface overview'],
  ['race', '05-4-mode-live-donnees-en-temps-reel.html', '05-4-live-mode-real-time-data.html', '4. Mode Live — données en temps réel', '4. Live mode — real-time data', null, '4. Live Mode — real-time data'],
  ['race', '06-4-mode-live-donnees-en-temps-reel-suite.html', '06-4-live-mode-real-time-data-continued.html', '4. Mode Live — données en temps réel (suite)', '4. Live mode — real-time data (continued)', '4. Mode Live — temps réel (suite)', '4. Live Mode — real-time data (continued)'],
  ['race', '07-4b-source-fsbk-live-timing-courses-de-vitesse.html', '07-4b-fsbk-source-sprint-race-live-timing.html', '4b. Source FSBK — live timing courses de vitesse', '4b. FSBK source — sprint-race live timing', '4b. Source FSBK — courses de vitesse', '4b. FSBK source — sprint races'],
  ['race', '07c-4c-espace-pilote.html', '07c-4c-rider-space.html', '4c. Espace pilote (application mobile)', '4c. Rider space (mobile app)', '4c. Espace pilote (mobile)', '4c. Rider space (mobile)'],
  ['race', '08-5-mode-replay-rejouer-une-session.html', '08-5-replay-mode-replaying-a-session.html', '5. Mode Replay — rejouer une session', '5. Replay mode — replaying a session', null, '5. Replay Mode — replaying a session'],
  ['race', '09-6-charger-un-snapshot-exporter.html', '09-6-load-a-snapshot-export.html', '6. Charger un snapshot / Exporter', '6. Load a snapshot / Export'],
  ['read', '10-7-le-classement-lire-et-interagir.html', '10-7-the-standings-reading-and-interacting.html', '7. Le classement — lire et interagir', '7. The standings — reading and interacting'],
  ['read', '11-8-les-vues-onglets-d-analyse.html', '11-8-views-analysis-tabs.html', "8. Les vues — onglets d'analyse", '8. Views — analysis tabs'],
  ['read', '11b-8b-scouting-recrutement.html', '11b-8b-scouting-recruitment.html', '8b. Scouting — recrutement', '8b. Scouting — recruitment'],
  ['read', '11c-8c-comparatif-q-c.html', '11c-8c-q-c-comparison.html', '8c. Comparatif Q/C (Qualif ↔ Course)', '8c. Q/C Comparison (Qualifying ↔ Race)'],
  ['read', '12-9-filtres-et-selections.html', '12-9-filters-and-selections.html', '9. Filtres et sélections', '9. Filters and selections'],
  ['read', '13-10-alertes-automatiques.html', '13-10-automatic-alerts.html', '10. Alertes automatiques', '10. Automatic alerts'],
  ['strategy', '14-11-calculateur-d-undercut.html', '14-11-undercut-calculator.html', "11. Calculateur d'Undercut", '11. Undercut calculator', null, '11. Undercut Calculator'],
  ['strategy', '15-12-generateur-de-rapport-pdf.html', '15-12-pdf-report-generator.html', '12. Générateur de rapport PDF', '12. PDF report generator', null, '12. PDF Report Generator'],
  ['strategy', '16-13-glance-projection.html', '16-13-glance-projection.html', '13. Glance & Projection', '13. Glance & Projection'],
  ['strategy', '21-points-championnat.html', '21-championship-points.html', '13b. Points championnat (live)', '13b. Championship points (live)', '13b. Points championnat', '13b. Championship points'],
  ['custom', '17-14-fenetres-flottantes.html', '17-14-floating-panels.html', '14. Fenêtres flottantes', '14. Floating panels'],
  ['custom', '18-15-espaces-dashboard-libre-stock-de-pieces.html', '18-15-workspaces-free-dashboard-parts-stock.html', '15. Espaces — Dashboard libre & Stock de pièces', '15. Workspaces — Free dashboard & Parts stock', '15. Espaces — Dashboard & Stock', '15. Workspaces — Dashboard & Parts'],
  ['custom', '19-16-parametres-avances.html', '19-16-advanced-settings.html', '16. Paramètres avancés', '16. Advanced settings'],
  ['reference', '20-17-suivi-des-versions.html', '20-17-version-history.html', '17. Suivi des versions', '17. Version history'],
];

export const HELP_CHAPTERS = Object.freeze(rows.map(([tab, fr, en, frTitle, enTitle, frShort = null, enShort = null]) => Object.freeze({
  tab,
  file: Object.freeze({ fr, en }),
  title: Object.freeze({ fr: frTitle, en: enTitle }),
  short: Object.freeze({ fr: frShort ?? frTitle, en: enShort ?? enTitle }),
})));

export const HELP_LANGUAGES = Object.freeze(['fr', 'en']);

// The chapter whose French and English files are these, or null.
export function chapterOf(fr, en) {
  return HELP_CHAPTERS.find((chapter) => chapter.file.fr === fr && chapter.file.en === en) ?? null;
}

// The explicit address of a chapter in a language ("/docs/en/index.html").
export function helpAddress(chapter, lang) {
  const language = lang === 'en' ? 'en' : 'fr';
  return `/docs/${language}/${chapter.file[language]}`;
}

// The printable user manuals, one per language, at the root of the asset table.
export const HELP_MANUALS = Object.freeze({
  fr: Object.freeze({ file: 'manuel_utilisateur.html', title: "Qiro Vantor — Manuel d'utilisation" }),
  en: Object.freeze({ file: 'manuel_en.html', title: 'Qiro Vantor — User Manual' }),
});

// The manual of a language, as an address and a window title; French for any other.
export function manualOf(lang) {
  const manual = HELP_MANUALS[lang === 'en' ? 'en' : 'fr'];
  return { address: `/${manual.file}`, title: manual.title };
}
