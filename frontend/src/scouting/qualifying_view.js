// The Qualif workspace: each team's qualifying time (logic/qualifying.js), one ranking
// per class or one overall, and the printed qualifying classification.
import { el, fill } from '../core/dom.js';
import { t } from '../core/i18n.js';
import { printPage, printPages } from '../core/print.js';
import { qualifyingEvents, qualifyingTable } from '../logic/qualifying.js';
import { NO_VALUE, timeText } from '../logic/view_format.js';
import { addRaces, button, labelled, loadedSessions, select, table, wrap } from './common.js';

const state = { event: null, layout: 'class' };

// "VAREL Hugo" as "H. VAREL": the family name in capitals comes first in the timing.
export function shortName(name) {
  const words = String(name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length < 2) return words.join(' ');
  const given = words.findIndex((word) => word !== word.toUpperCase());
  if (given <= 0) return `${words[words.length - 1][0]}. ${words.slice(0, -1).join(' ')}`;
  return `${words[given][0]}. ${words.slice(0, given).join(' ')}`;
}

function ridersCell(team, short = false) {
  return el('td', { class: 'qf-riders' }, ...team.riders.map((rider) => el('span', { class: rider.kept ? 'qf-kept' : '' },
    `${short ? shortName(rider.name) : rider.name || `#${rider.di}`} ${timeText(rider.ms)}`)));
}

function teamRow(team, overall, short = false) {
  return el('tr', { class: team.incomplete ? 'qf-incomplete' : '' },
    el('td', { class: 'sc-num', text: String((overall ? team.pos : team.catPos) ?? NO_VALUE) }),
    overall ? el('td', { text: `${team.cls} ${team.catPos ?? NO_VALUE}` }) : null,
    el('td', { text: `#${team.number}` }),
    el('td', { text: team.team }),
    ridersCell(team, short),
    el('td', { class: 'sc-num qf-time', text: timeText(team.timeMs) }),
    el('td', { class: 'sc-num', attrs: team.incomplete ? { title: t('qf_incomplete', { present: team.present, required: team.required }) } : {} },
      `${team.present}/${team.required}${team.incomplete ? ' ⚠' : ''}`));
}

function heads(overall) {
  return [
    { text: t('qf_col_pos'), className: 'sc-num' }, overall ? { text: t('qf_col_cat_pos') } : null,
    { text: t('qf_col_number') }, { text: t('qf_col_team') }, { text: t('qf_col_riders') },
    { text: t('qf_col_time'), className: 'sc-num' }, { text: t('qf_col_present'), className: 'sc-num' },
  ].filter(Boolean);
}

function groups(teams) {
  if (state.layout === 'overall') return [{ title: t('qf_overall'), teams, overall: true }];
  const classes = [...new Set(teams.map((team) => team.cls))];
  return classes.map((cls) => ({ title: cls || NO_VALUE, teams: teams.filter((team) => team.cls === cls), overall: false }));
}

function report(event, teams) {
  const pages = [printPage(t('qf_report_title'), `${event.label} · ${event.sessions.map((entry) => entry.name).join(' + ')}`,
    el('table', { class: 'print-table' },
      el('thead', {}, el('tr', {}, ...heads(true).map((head) => el('th', { text: head.text })))),
      el('tbody', {}, ...teams.map((team) => teamRow(team, true, true)))))];
  // With several sessions, the provisional ranking after the first one as well.
  if (event.sessions.length > 1) {
    const first = qualifyingTable(event.sessions.slice(0, 1)).teams;
    pages.push(printPage(t('qf_report_title'), event.sessions[0].name,
      el('table', { class: 'print-table' },
        el('thead', {}, el('tr', {}, ...heads(true).map((head) => el('th', { text: head.text })))),
        el('tbody', {}, ...first.map((team) => teamRow(team, true, true))))));
  }
  printPages(pages, { title: t('qf_report_title') });
}

export function renderQualifying() {
  const host = wrap('qualifWrap');
  if (!host) return;
  const events = qualifyingEvents(loadedSessions.get());
  const event = events.find((item) => item.event === state.event) ?? events[0] ?? null;
  state.event = event?.event ?? null;
  const result = event ? qualifyingTable(event.sessions) : { teams: [], unassigned: [] };
  const tools = el('div', { class: 'sc-tools' },
    events.length > 1 ? labelled('qf_event', select(events.map((item) => [item.event, item.label || NO_VALUE]), state.event, (value) => {
      state.event = value;
      renderQualifying();
    })) : null,
    el('span', { class: 'sc-seg' }, ...[['class', 'qf_by_class'], ['overall', 'qf_overall']].map(([layout, key]) => button(key, () => {
      state.layout = layout;
      renderQualifying();
    }, { class: `ftbtn sc-btn${state.layout === layout ? ' on' : ''}` }))),
    el('span', { class: 'sc-gap' }),
    button('sc_add', addRaces),
    button('sc_report', () => report(event, result.teams), { disabled: !result.teams.length }));
  fill(host,
    el('div', { class: 'sc-head' }, el('h2', { text: t('qf_title') }),
      event ? el('span', { class: 'sc-count', text: t('qf_sessions', { count: event.sessions.length, names: event.sessions.map((entry) => entry.name).join(', ') }) }) : null),
    tools,
    ...result.unassigned.map((item) => el('p', { class: 'sc-warn', text: t('qf_unassigned', item) })),
    event
      ? el('div', { class: 'sc-scroll' }, ...groups(result.teams).map((group) => el('section', { class: 'qf-group' },
        el('h3', { text: group.title }),
        table(heads(group.overall), group.teams.map((team) => teamRow(team, group.overall))))))
      : el('p', { class: 'sc-empty', text: t('qf_empty') }));
}
