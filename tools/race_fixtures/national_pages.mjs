// The national series' live classification pages, as their sites publish them, made
// from a generated session (makeNationalSession): the page at a moment of the session
// shows each bike's position, number, rider, gaps, best and last lap and the sectors,
// the session's title and the race-control messages given so far. Successive moments
// give successive pages, as a page polled every few seconds would show.
//
//   classificationPage(session, atS, { series = 'fsbk', title, date = '12/04/2026',
//       messages = [], riders = {}, omit = [], inProgress = false, empty = false })
//     session   a SessionSnapshot of makeNationalSession
//     atS       seconds of session time: laps completed by then are shown
//     messages  [{ atS, time, text }]: each shown from its moment on, in every page after
//     riders    { number: name } names in place of the session's (accents, markup)
//     omit      numbers missing from this page (a row the site dropped for a moment)
//     inProgress  the sectors of the lap in progress shown as they are crossed, beside
//               the last lap's (as the sites do), so that they do not add up to it
//     empty     the page between sessions: the title bar without a classification
//   FSBK pages have a lap column ("Tours"); Promosport's have none, an older layout
//   (header cells in td, minutes written 1'38.722).
//   pageTimes(session, everyS, fromS) the moments of a poll every everyS seconds

const escape = (text) => String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function clock(seconds, style) {
  const ms = Math.round(seconds * 1000);
  const minutes = Math.floor(ms / 60000);
  const rest = ((ms % 60000) / 1000).toFixed(3).padStart(6, '0');
  if (!minutes) return (ms / 1000).toFixed(3);
  return `${minutes}${style === 'promosport' ? "'" : ':'}${rest}`;
}

// Each bike's laps completed by atS, in lap order.
function lapsBy(session, atS) {
  const { cols } = session;
  const laps = new Map();
  for (let i = 0; i < cols.n.length; i += 1) {
    if (cols.race[i] === null || cols.race[i] > atS || !cols.lap[i]) continue;
    const number = String(cols.n[i]);
    if (!laps.has(number)) laps.set(number, []);
    laps.get(number).push({ lap: cols.lap[i], t: cols.t[i], s: [cols.i1[i], cols.i2[i], cols.i3[i]], race: cols.race[i] });
  }
  for (const list of laps.values()) list.sort((a, b) => a.lap - b.lap);
  return laps;
}

function standings(session, atS) {
  const laps = lapsBy(session, atS);
  const timed = session.race.session_type !== 'race';
  const rows = session.bikes.map((bike) => {
    const own = laps.get(String(bike.number)) ?? [];
    const last = own[own.length - 1] ?? null;
    const best = own.reduce((min, lap) => (lap.t !== null && (min === null || lap.t < min) ? lap.t : min), null);
    return { bike, own, last, best };
  });
  rows.sort((a, b) => {
    if (timed) return (a.best ?? Infinity) - (b.best ?? Infinity) || String(a.bike.number).localeCompare(String(b.bike.number));
    return b.own.length - a.own.length || (a.last?.race ?? Infinity) - (b.last?.race ?? Infinity);
  });
  const leader = rows[0];
  return rows.map((row, index) => {
    let gap = '';
    if (index > 0 && row.last) {
      if (timed) gap = row.best !== null && leader.best !== null ? `+${(row.best - leader.best).toFixed(3)}` : '';
      else if (row.own.length < leader.own.length) {
        const down = leader.own.length - row.own.length;
        gap = `${down} ${down > 1 ? 'Tours' : 'Tour'}`;
      } else {
        const same = leader.own[row.own.length - 1];
        gap = `+${(row.last.race - same.race).toFixed(3)}`;
      }
    }
    return { ...row, pos: index + 1, gap };
  });
}

function sectorsShown(row, atS, inProgress) {
  if (!row.last) return [null, null, null];
  const shown = row.last.s.slice();
  if (!inProgress) return shown;
  // The lap in progress: the sectors crossed since the line replace the last lap's.
  const next = row.bike._next;
  if (!next) return shown;
  let at = row.last.race;
  for (let s = 0; s < 3; s += 1) {
    at += next.s[s] ?? Infinity;
    if (at <= atS) shown[s] = next.s[s];
  }
  return shown;
}

const HEADS = {
  fsbk: ['Pos.', 'N°', 'Pilote', 'Moto', 'Cat.', 'Tours', 'Écart', 'Meilleur tour', 'Dernier tour', 'S1', 'S2', 'S3'],
  promosport: ['Clt', 'Num', 'Nom', 'Catégorie', 'Ecart', 'Meilleur', 'Dernier', 'Inter 1', 'Inter 2', 'Inter 3'],
};

export function classificationPage(session, atS, { series = session.source ?? 'fsbk', title = null, date = '12/04/2026',
  messages = [], riders = {}, omit = [], inProgress = false, empty = false } = {}) {
  const name = title ?? `${series === 'fsbk' ? 'Superbike' : 'Promosport 1000'} — ${session.race.name}`;
  const all = lapsBy(session, Infinity);
  const rows = empty ? [] : standings(session, atS).filter((row) => !omit.includes(String(row.bike.number)));
  const time = (seconds) => (seconds === null || seconds === undefined ? '' : clock(seconds, series));
  const cells = (row) => {
    const number = String(row.bike.number);
    const rider = escape(riders[number] ?? row.bike.drivers?.[0] ?? '');
    const own = all.get(number) ?? [];
    row.bike = { ...row.bike, _next: own[row.own.length] ?? null };
    const [s1, s2, s3] = sectorsShown(row, atS, inProgress);
    const lastLap = row.last ? time(row.last.t) : '';
    const common = [row.pos, escape(number), rider];
    if (series === 'fsbk') {
      return [...common, escape(row.bike.brand ?? ''), escape(row.bike.cat ?? ''), row.own.length, escape(row.gap),
        time(row.best), lastLap, time(s1), time(s2), time(s3)];
    }
    return [...common, escape(row.bike.cat ?? ''), escape(row.gap), time(row.best), lastLap, time(s1), time(s2), time(s3)];
  };
  const shown = messages.filter((message) => message.atS <= atS);
  if (series === 'fsbk') {
    const table = empty ? '<p class="attente">Pas de session en cours</p>' : `<table id="classement" class="table">`
      + `<thead><tr>${HEADS.fsbk.map((head) => `<th>${escape(head)}</th>`).join('')}</tr></thead><tbody>`
      + rows.map((row) => `<tr class="ligne">${cells(row).map((cell) => `<td>${cell}</td>`).join('')}</tr>`).join('\n')
      + '</tbody></table>';
    return '<!DOCTYPE html>\n<html lang="fr"><head><meta charset="utf-8"><title>FSBK — Live timing</title>'
      + '<link rel="stylesheet" href="/css/chrono.css"><script src="/js/refresh.js"></script></head><body>\n'
      + `<header class="bandeau"><h1 id="session-title">${empty ? '' : escape(name)}</h1>`
      + `<p><span id="session-date">${escape(date)}</span> · ${escape(session.race.circuit ?? '')}</p></header>\n${table}\n`
      + `<section id="race-control"><h2>Direction de course</h2><ul>${shown.map((message) => `<li>${escape(message.time)} ${escape(message.text)}</li>`).join('')}</ul></section>\n`
      + '</body></html>\n';
  }
  const table = empty ? '' : '<table class="tableau" border="0" cellpadding="2">\n'
    + `<tr class="entete">${HEADS.promosport.map((head) => `<td><b>${escape(head)}</b></td>`).join('')}</tr>\n`
    + rows.map((row, i) => `<tr class="${i % 2 ? 'impair' : 'pair'}">${cells(row).map((cell) => `<td>${cell}</td>`).join('')}</tr>`).join('\n')
    + '\n</table>';
  return '<html><head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"><title>Promosport - Chrono</title>'
    + '<meta http-equiv="refresh" content="10"></head><body>\n'
    + `<div class="titre-session">${empty ? '' : escape(name)}</div><div class="date">${escape(date)}</div>\n${table}\n`
    + `<div class="messages">${shown.map((message) => `<p>${escape(message.time)} - ${escape(message.text)}</p>`).join('')}</div>\n`
    + '</body></html>\n';
}

export function pageTimes(session, everyS = 10, fromS = 0) {
  const last = Math.max(...session.cols.race.filter((race) => race !== null));
  const times = [];
  for (let at = fromS; at <= last + everyS; at += everyS) times.push(at);
  return times;
}
