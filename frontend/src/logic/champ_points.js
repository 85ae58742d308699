// Championship points: the standings read out of a standings PDF's text, the matching of
// their teams to the bikes of the race, the intermediate marks of a 24-hour race and the
// projection of the championship if the race ended now. Pure: the page hands in the
// race data and the clock, and draws what comes out.

export const CATEGORIES = Object.freeze(['EWC', 'Superstock', 'Production']);
// The cup and the trophy keep each team's best three results of the season's four.
const BEST_OF = Object.freeze({ Superstock: 3, Production: 3 });
const BEST_ROUNDS = 3;

// The live timing's classes and the standings they score in; EXP (experimental) bikes
// score in none.
const CLASS_CATEGORY = Object.freeze({ EWC: 'EWC', SST: 'Superstock', PRD: 'Production' });

export function categoryOfClass(cls) {
  const code = typeof cls === 'string' ? cls.trim().toUpperCase() : '';
  return Object.hasOwn(CLASS_CATEGORY, code) ? CLASS_CATEGORY[code] : null;
}

export function isCup(category) {
  return Object.hasOwn(BEST_OF, category);
}

// The race-points scale of the FIM Endurance World Championship regulations
// (championship points per race, by position in the class at the finish): 40 for the
// winner down to 1 point for 20th place; no place beyond the 20th scores.
export const FINISH_SCALE = Object.freeze([40, 33, 28, 24, 21, 19, 17, 15, 13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
// Of each class at 8 and 16 hours of a 24-hour race.
export const INTERMEDIATE_SCALE = Object.freeze([10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
// Of each category's starting grid.
export const GRID_SCALE = Object.freeze([5, 4, 3, 2, 1]);
// The season's last round, when shorter than 24 hours, multiplies its finish points.
// Half points are kept as they are (33 × 1.5 = 49.5): a total is never rounded, so no
// team gains or loses half a point against the regulation's own figure.
export const LAST_ROUND_FACTOR = 1.5;
export const MARK_HOURS = Object.freeze([8, 16]);
// A race whose elapsed and remaining time add up to 20 hours or more is the 24-hour race.
const TWENTY_FOUR_FROM = 20 * 3600;

const scaled = (scale, place) => (Number.isInteger(place) && place >= 1 && place <= scale.length ? scale[place - 1] : 0);

export function finishPoints(place, lastRound = false) {
  const points = scaled(FINISH_SCALE, place);
  return lastRound ? points * LAST_ROUND_FACTOR : points;
}
export const intermediatePoints = (place) => scaled(INTERMEDIATE_SCALE, place);
export const gridPoints = (place) => scaled(GRID_SCALE, place);

// length: 'auto' (from the clocks), '24' or 'short' (the import window's override).
export function isTwentyFourHours({ elapsed = null, remaining = null } = {}, length = 'auto') {
  if (length === '24') return true;
  if (length === 'short') return false;
  if (!Number.isFinite(elapsed) || !Number.isFinite(remaining)) return false;
  return elapsed + remaining >= TWENTY_FOUR_FROM;
}

// ---- the standings text ----------------------------------------------------------------

// Accents, case and punctuation folded: "Böhm & Fils Racing" and "BOHM FILS RACING" meet.
export function foldName(text) {
  return String(text ?? '').normalize('NFD').replace(/\p{M}/gu, '').toLowerCase()
    .replace(/[^\p{L}\p{N}]+/gu, ' ').trim();
}

function categoryOfTitle(title) {
  const words = ` ${foldName(title)} `;
  if (/ (superstock|sst|stk) /.test(words)) return 'Superstock';
  if (/ (production|prd) /.test(words)) return 'Production';
  if (/ ewc /.test(words)) return 'EWC';
  return null;
}

const HEADER = /^pos\b/i;
const HEADER_TOTAL = /\b(points|pts|total)\b/i;
const ROUND_HEADING = /^(?:r|m|rd|round|manche)\.?\s*\d{1,2}$/i;
const RIDERS_HEADING = /^(pilotes?|riders?)$/i;
const POINTS = /^\d{1,4}(?:[.,]5)?$/;
const NO_POINTS = /^[-–—]$/;
const INITIAL = /^\p{Lu}\.$/u;
// Digits glued to a word: the watermark or a page's next line drawn straight after a
// row's total ("136D", "136Fédération").
const GLUED = /^(\d{1,4}(?:[.,]5)?)(\p{Lu}.*)$/u;
const TRAILING_CATEGORY = /^(open|superstock|production|formula|ewc|sst|prd|exp|experimental|stk)$/i;

const points = (token) => Number(token.replace(',', '.'));

// A title above a table: a few words without figures.
function isTitle(line) {
  return line.length > 0 && line.split(/\s+/).length <= 4 && !/\d/.test(line) && !HEADER.test(line);
}

// Splits a row line where the next text was drawn onto its end.
function unglue(tokens, hasRiders) {
  const riderAt = hasRiders ? tokens.findIndex((token, k) => k >= 2 && INITIAL.test(token)) : 1;
  if (riderAt < 0) return [tokens, []];
  for (let k = Math.max(2, riderAt + 1); k < tokens.length; k += 1) {
    const glued = GLUED.exec(tokens[k]);
    if (glued) return [[...tokens.slice(0, k), glued[1]], [glued[2], ...tokens.slice(k + 1)]];
  }
  return [tokens, []];
}

function parseRow(tokens, table) {
  if (tokens.length < 4 || !/^\d{1,3}$/.test(tokens[0])) return null;
  if (!/^\d{1,4}[A-Za-z]?\d?$/.test(tokens[1])) return null;
  const last = tokens.at(-1);
  if (!POINTS.test(last)) return null;
  const body = tokens.slice(2, -1);
  const rounds = [];
  if (table.rounds > 0) {
    const cells = body.splice(Math.max(0, body.length - table.rounds));
    for (const cell of cells) {
      if (POINTS.test(cell)) rounds.push(points(cell));
      else if (NO_POINTS.test(cell)) rounds.push(null);
      else return null;
    }
  }
  let nameTokens = body;
  if (table.riders) {
    const at = body.findIndex((token) => INITIAL.test(token));
    if (at > 0) nameTokens = body.slice(0, at);
  } else {
    while (nameTokens.length > 1 && TRAILING_CATEGORY.test(nameTokens.at(-1))) nameTokens = nameTokens.slice(0, -1);
  }
  const team = nameTokens.join(' ').trim();
  if (!team) return null;
  return { pos: Number(tokens[0]), number: tokens[1], team, rounds, total: points(last) };
}

// The sum a row's rounds must give: all of them, or the best three in a cup.
function countedSum(rounds, category) {
  const values = rounds.filter((value) => value !== null).sort((a, b) => b - a);
  const kept = isCup(category) ? values.slice(0, BEST_ROUNDS) : values;
  return kept.reduce((sum, value) => sum + value, 0);
}

// The rows' own check: their round points add up to their total. Rows read without
// round points cannot be checked (null).
export function checkRow(row, category) {
  if (!row.rounds.length) return null;
  return Math.abs(countedSum(row.rounds, category) - row.total) < 0.01;
}

// The text of `import_champ_pdf` into standings: [{title, category, rows}], one section
// per table under its own title; a table continued on the next page (its heading
// repeated, under the page's head or foot) stays in its section. Lines that are not
// rows of a table (titles, page heads and feet, a watermark's letters) are left out.
export function parseStandings(text) {
  const sections = [];
  let table = null;
  let title = '';
  const lines = String(text ?? '').split(/\r?\n/);
  for (let k = 0; k < lines.length; k += 1) {
    const line = lines[k].replace(/\s+/g, ' ').trim();
    if (!line) continue;
    if (HEADER.test(line) && HEADER_TOTAL.test(line)) {
      const headings = line.split(' ');
      const shape = { rounds: headings.filter((word) => ROUND_HEADING.test(word)).length, riders: headings.some((word) => RIDERS_HEADING.test(word)) };
      if (!table || title) {
        table = { title, category: categoryOfTitle(title), rows: [], ...shape };
        sections.push(table);
      } else Object.assign(table, shape);
      title = '';
      continue;
    }
    const tokens = line.split(' ');
    if (table) {
      const [own, rest] = unglue(tokens, table.riders);
      const row = parseRow(own, table);
      if (row) {
        table.rows.push(row);
        title = '';
        if (rest.length) lines.splice(k + 1, 0, rest.join(' '));
        continue;
      }
    }
    title = isTitle(line) ? line : '';
  }
  return sections.map(({ title: heading, category, rows, rounds }) => ({ title: heading, category, rounds, rows }));
}

// The rows of one category: its own section where the document has one by that name,
// else the document's one table (a general classification). None otherwise.
export function standingsFor(text, category) {
  const sections = parseStandings(text);
  const own = sections.find((section) => section.category === category);
  if (own) return own.rows;
  const plain = sections.filter((section) => section.rows.length);
  return plain.length === 1 && plain[0].category === null ? plain[0].rows : [];
}

// ---- teams and bikes -------------------------------------------------------------------

// The key a team's chosen bike is remembered under: the category, the folded name and
// the number the PDF prints.
export function teamKey(category, row) {
  return `${category}|${foldName(row.team)}|${row.number ?? ''}`;
}

function nameScore(a, b) {
  const first = foldName(a);
  const second = foldName(b);
  if (!first || !second) return 0;
  if (first === second) return 1;
  const words = new Set(first.split(' '));
  const others = new Set(second.split(' '));
  let shared = 0;
  for (const word of words) if (others.has(word)) shared += 1;
  return (2 * shared) / (words.size + others.size);
}

// A match counts from this likeness of the names (shared words, Dice).
const MATCH_FROM = 0.6;

// The bikes of the race in a category: [{number, team}] in the session's order.
export function categoryBikes(bikes, category) {
  return (bikes ?? []).filter((bike) => categoryOfClass(bike.cat) === category)
    .map((bike) => ({ number: String(bike.number), team: typeof bike.team === 'string' ? bike.team : '' }));
}

// One bike per team: the remembered choice first (when that bike is in the race or no
// race is loaded), then the best name match, the PDF's number deciding between teams of
// one name. remembered: Map(teamKey → number). Gives Map(row index → number).
export function matchTeams(rows, bikes, category, remembered = new Map()) {
  const mapping = new Map();
  const taken = new Set();
  const present = new Set(bikes.map((bike) => bike.number));
  rows.forEach((row, index) => {
    const number = remembered.get(teamKey(category, row));
    if (typeof number === 'string' && number && !taken.has(number) && (present.has(number) || !bikes.length)) {
      mapping.set(index, number);
      taken.add(number);
    }
  });
  const pairs = [];
  rows.forEach((row, index) => {
    if (mapping.has(index)) return;
    for (const bike of bikes) {
      if (taken.has(bike.number)) continue;
      const score = nameScore(row.team, bike.team);
      if (score >= MATCH_FROM) pairs.push({ index, number: bike.number, score: score + (bike.number === row.number ? 1 : 0) });
    }
  });
  pairs.sort((a, b) => b.score - a.score || a.index - b.index);
  for (const { index, number } of pairs) {
    if (mapping.has(index) || taken.has(number)) continue;
    mapping.set(index, number);
    taken.add(number);
  }
  return mapping;
}

// ---- the race's orders -----------------------------------------------------------------

// The bikes of a category in class order at a race time: more laps completed first,
// then the earlier crossing of the last one. Worked out from the passings themselves,
// so the order at 8 h is the same whenever and however fast it is asked for.
export function classOrderAt(view, category, time) {
  const race = view.snapshot.cols.race;
  const cats = new Map(view.snapshot.bikes.map((bike) => [String(bike.number), bike.cat]));
  const best = new Map();
  for (const entry of view.entries) {
    if (categoryOfClass(cats.get(entry.number)) !== category) continue;
    for (let k = entry.laps.length - 1; k >= 0; k -= 1) {
      const at = race[entry.rows[k]];
      if (entry.laps[k] >= 1 && Number.isFinite(at) && at <= time) {
        const held = best.get(entry.number);
        if (!held || entry.laps[k] > held.laps || (entry.laps[k] === held.laps && at < held.at)) best.set(entry.number, { laps: entry.laps[k], at });
        break;
      }
    }
  }
  return [...best].sort(([na, a], [nb, b]) => b.laps - a.laps || a.at - b.at || (na < nb ? -1 : 1)).map(([number]) => number);
}

// The marks of a 24-hour race at the session clock `now`: [{hours, at, passed, order}],
// the class order kept for each mark passed. Worked out again at each call, so a seek
// back before a mark makes it upcoming again.
export function intermediateMarks(view, category, now) {
  return MARK_HOURS.map((hours) => {
    const at = hours * 3600;
    const passed = Number.isFinite(now) && now >= at;
    return { hours, at, passed, order: passed ? classOrderAt(view, category, at) : null };
  });
}

// ---- the projection --------------------------------------------------------------------

const placeIn = (order, number) => {
  const at = order.indexOf(number);
  return at < 0 ? null : at + 1;
};

// standings: [{team, number, rounds, total}] of the category; mapping: Map(row index →
// bike number); bikes: the category's bikes [{number, team}]; order: their class order
// now; marks: intermediateMarks (or [] for a race without them); grid: the bike numbers
// of grid places 1 to 5; lastRound: "×1,5".
// Gives {rows: [{team, number, current, interm, race, projected, dropped, rank, change,
// mapped}]} ordered by projected total; bikes that no team maps to get a row of 0
// current points.
export function projectChampionship({ category, standings, mapping, bikes, order, marks = [], grid = [], lastRound = false }) {
  const cup = isCup(category);
  const rows = standings.map((row, index) => ({
    team: row.team, number: mapping.get(index) ?? null, current: row.total, rounds: row.rounds, mapped: mapping.has(index), seq: index,
  }));
  const mappedNumbers = new Set(rows.filter((row) => row.number !== null).map((row) => row.number));
  for (const bike of bikes) {
    if (!mappedNumbers.has(bike.number)) {
      rows.push({ team: bike.team, number: bike.number, current: 0, rounds: [], mapped: true, seq: rows.length });
    }
  }
  for (const row of rows) {
    let interm = 0;
    let race = 0;
    const place = row.number === null ? null : placeIn(order, row.number);
    if (row.number !== null) {
      race += finishPoints(place, lastRound) + gridPoints(placeIn(grid, row.number));
      for (const mark of marks) {
        if (mark.passed) interm += intermediatePoints(placeIn(mark.order, row.number));
        else race += intermediatePoints(place);
      }
    }
    const scored = interm + race;
    let projected = row.current + scored;
    let dropped = false;
    if (cup && scored > 0) {
      const results = row.rounds.filter((value) => value !== null && value > 0);
      if (results.length >= BEST_ROUNDS) {
        const worst = Math.min(...[...results].sort((a, b) => b - a).slice(0, BEST_ROUNDS));
        if (scored > worst) projected = row.current - worst + scored;
        else {
          projected = row.current;
          dropped = true;
        }
      }
    }
    Object.assign(row, { interm, race, projected, dropped });
  }
  const byCurrent = [...rows].sort((a, b) => b.current - a.current || a.seq - b.seq);
  const currentRank = new Map(byCurrent.map((row, k) => [row, k + 1]));
  rows.sort((a, b) => b.projected - a.projected || b.current - a.current || a.seq - b.seq);
  return {
    rows: rows.map((row, k) => Object.freeze({
      team: row.team, number: row.number, mapped: row.mapped, current: row.current, interm: row.interm, race: row.race,
      projected: row.projected, dropped: row.dropped, rank: k + 1, change: currentRank.get(row) - (k + 1),
    })),
  };
}

// The class order now, from the standings order of the race (class positions).
export function classOrderNow(ranked, category) {
  return ranked.filter((row) => categoryOfClass(row.bike.cat) === category).map((row) => String(row.bike.number));
}


// The widget's table of a category: the standings held, the bikes remembered for their
// teams, the race settings and the race now. clocks: {elapsed, remaining} in seconds;
// ranked: the standings order of the race (rankBikes).
export function pointsTable(view, category, { now, clocks, held, remembered, race, ranked }) {
  const standings = held?.rows ?? [];
  const bikes = categoryBikes(view.snapshot.bikes, category);
  const present = new Set(bikes.map((bike) => bike.number));
  const mapping = new Map();
  standings.forEach((row, index) => {
    const number = remembered.get(teamKey(category, row));
    if (typeof number === 'string' && (present.has(number) || !bikes.length)) mapping.set(index, number);
  });
  const twentyFour = isTwentyFourHours(clocks, race.length);
  const marks = twentyFour ? intermediateMarks(view, category, now) : [];
  const table = projectChampionship({
    category, standings, mapping, bikes, order: classOrderNow(ranked, category), marks, grid: race.grid[category] ?? [], lastRound: race.lastRound,
  });
  return { twentyFour, marks: marks.map(({ hours, passed }) => ({ hours, passed })), rows: table.rows };
}
