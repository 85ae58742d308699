// The "🏆 Points championnat" widget's body: the category selector, the import button,
// the intermediate marks' banner of a 24-hour race and the projected standings, drawn
// again at each change of the race, the clock or the settings it reads.
import { el, fill } from '../core/dom.js';
import { currentLanguage, onLanguage, t } from '../core/i18n.js';
import { raceState } from '../core/race_state.js';
import { onSessionClockChange, sessionClocks, sessionNow } from '../core/session_clock.js';
import { CATEGORIES, pointsTable } from '../logic/champ_points.js';
import { rankBikes } from '../logic/ranking.js';
import { clockSeconds } from '../logic/track_flags.js';
import { myTeam } from '../settings/values.js';
import { openChampImport } from './import.js';
import { champMapping, champRace, champStandings, rememberedMapping } from './settings.js';

// Half points (×1.5) are shown as they are: "49,5".
export function pointsText(value, lang = 'fr') {
  const text = Number.isInteger(value) ? String(value) : value.toFixed(1);
  return lang === 'en' ? text : text.replace('.', ',');
}

function changeText(change) {
  if (change > 0) return `▲${change}`;
  if (change < 0) return `▼${-change}`;
  return '=';
}

export function mountChampPoints(container) {
  const lang = currentLanguage;
  let category = 'EWC';
  const draw = () => {
    const view = raceState.view();
    const held = champStandings.get()[category];
    const clocks = sessionClocks(view.snapshot);
    const table = pointsTable(view, category, {
      now: sessionNow(view.snapshot),
      clocks: { elapsed: clockSeconds(clocks.elapsed), remaining: clockSeconds(clocks.remaining) },
      held, remembered: rememberedMapping(), race: champRace.get(), ranked: rankBikes(view),
    });
    const mine = new Set(myTeam.get());
    const selector = el('div', { class: 'cp-cats' }, CATEGORIES.map((name) => {
      const button = el('button', { class: ['cp-cat', name === category && 'on'], attrs: { type: 'button' }, text: name });
      button.addEventListener('click', () => { category = name; draw(); });
      return button;
    }));
    const importButton = el('button', { class: 'cp-import', attrs: { type: 'button', title: t('cp_import_title') }, text: '📄' });
    importButton.addEventListener('click', () => openChampImport(category));
    const head = el('div', { class: 'cp-head' }, selector, importButton);
    if (!held) {
      const prompt = el('button', { class: 'cp-prompt', attrs: { type: 'button' }, text: t('cp_import_prompt') });
      prompt.addEventListener('click', () => openChampImport(category));
      fill(container, head, prompt);
      return;
    }
    const banner = table.twentyFour ? el('div', { class: 'cp-banner' }, el('span', { text: t('cp_intermediate') }),
      table.marks.map((mark) => el('span', { class: ['cp-mark', mark.passed ? 'cp-passed' : 'cp-upcoming'], text: `${mark.hours} h ${mark.passed ? '✓' : '⏳'}` })),
      el('span', { class: 'cp-earned', text: t('cp_earned') })) : null;
    const columns = ['#', t('cp_team'), t('cp_current'), ...(table.twentyFour ? [t('cp_interm')] : []), t('cp_race'), t('cp_projected'), '▲▼'];
    const rows = table.rows.map((row) => el('tr', { class: row.number !== null && mine.has(row.number) ? 'cp-mine' : '' },
      el('td', { text: String(row.rank) }),
      el('td', {}, row.number !== null ? el('span', { class: 'cp-chip', text: row.number }) : null, ' ', row.team),
      el('td', { class: 'cp-num', text: pointsText(row.current, lang()) }),
      table.twentyFour ? el('td', { class: 'cp-num cp-interm', text: row.interm ? `+${pointsText(row.interm, lang())}` : '—' }) : null,
      el('td', { class: 'cp-num cp-racepts', text: row.race ? `+${pointsText(row.race, lang())}` : '—' }),
      el('td', { class: 'cp-num cp-proj', text: `${pointsText(row.projected, lang())}${row.dropped ? '*' : ''}` }),
      el('td', { class: 'cp-num', text: changeText(row.change) })));
    fill(container, head, banner, el('table', { class: 'cp-table' },
      el('thead', {}, el('tr', {}, columns.map((text) => el('th', { text })))), el('tbody', {}, rows)));
  };
  const stops = [
    raceState.subscribe(draw), onSessionClockChange(draw), champStandings.subscribe(draw), champMapping.subscribe(draw),
    champRace.subscribe(draw), myTeam.subscribe(draw), onLanguage(draw),
  ];
  draw();
  return { redraw: draw, release: () => stops.forEach((stop) => typeof stop === 'function' && stop()) };
}
