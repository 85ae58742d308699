// Times the race report of a 24-hour race in the real program, from the click on the ⋯
// menu's entry to the print dialog (the print window's print call), beside static
// documents printed through the same route (a print window opened in a click, filled, its
// images awaited, printed), in turns in one run: the report's own pages as finished HTML
// (the same pages, pictures and tables, with nothing to work out: the goal's comparison),
// and as many bare page boxes. Prints the medians and the ratios.
// Usage: xvfb-run -a node bench/report/run.mjs (QV_BINARY: the program)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeRace } from '../../tools/race_fixtures/index.mjs';
import { removeFolder, until } from '../../tests/e2e/support/program.mjs';
import { loadPickedFile, waitForPaint } from '../../tests/e2e/support/page.mjs';
import { startSession } from '../../tests/e2e/support/webdriver.mjs';

const TURNS = 5;
const race = makeRace({ hours: 24, count: 50, seed: 24 });
const number = String(race.bikes[0].number);
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-report-bench-'));
const file = path.join(folder, 'race.json');
fs.writeFileSync(file, JSON.stringify(race));
fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([file])}\n`);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
try {
  await waitForPaint(session);
  await loadPickedFile(session);
  await until(() => session.execute(`return !!document.querySelector('#towerBody tr[data-bike="${number}"]');`), 'the session', 60000);
  await session.execute(`document.querySelector('#towerBody tr[data-bike="${number}"] td[data-col="col-team"]').click();`);
  // The print call ends a turn; the print window is closed at once (no dialog).
  await session.execute(`
    const open = window.open.bind(window);
    window.open = (...args) => {
      const target = open(...args);
      if (target) target.print = () => {
        const doc = target.document;
        window.__printed = { at: performance.now(), pages: doc.querySelectorAll('.rp-page').length };
        // The report's finished pages, for the static copy.
        if (doc.querySelector('.rp-count')) window.__finished = { style: doc.head.querySelector('style').textContent, pages: [...doc.body.children].map((page) => page.cloneNode(true)) };
        target.close();
      };
      return target;
    };
    for (const id of ['reportBtn', 'qvStaticBtn', 'qvBareBtn']) document.addEventListener('click', (event) => { if (event.target.closest('#' + id)) window.__clickAt = performance.now(); }, true);
    const staticButton = (id, fill) => {
      const button = document.createElement('button');
      button.id = id;
      button.textContent = id;
      button.style.cssText = 'position:fixed;left:' + (id === 'qvBareBtn' ? 80 : 0) + 'px;top:0;z-index:99999';
      button.addEventListener('click', () => {
        const target = window.open('about:blank', '_blank', 'popup,width=900,height=1000');
        fill(target.document);
        Promise.all([...target.document.images].map((image) => image.decode().catch(() => {}))).then(() => target.print());
      });
      document.body.append(button);
    };
    // The same pages, finished: the report's own style and page boxes (kept from its
    // first turn), copied in, laid out and their pictures decoded anew.
    staticButton('qvStaticBtn', (doc) => {
      const style = doc.createElement('style');
      style.textContent = window.__finished.style;
      doc.head.append(style);
      doc.body.append(...window.__finished.pages.map((page) => doc.importNode(page, true)));
    });
    // As many bare page boxes of text.
    staticButton('qvBareBtn', (doc) => {
      const style = doc.createElement('style');
      style.textContent = '.rp-page{box-sizing:border-box;width:210mm;height:1122px;padding:10mm 12mm;break-after:page}';
      doc.head.append(style);
      for (let k = 1; k <= window.__pages; k += 1) {
        const page = doc.createElement('section');
        page.className = 'rp-page';
        page.textContent = 'Page ' + k + ' / ' + window.__pages;
        doc.body.append(page);
      }
    });
`);
  const report = [];
  const plain = [];
  const bare = [];
  let pages = 0;
  for (let turn = 0; turn < TURNS; turn += 1) {
    await session.execute('window.__printed = null;');
    await session.click('#moreBtn');
    await session.click('#reportBtn');
    await until(() => session.execute('return window.__printed !== null;'), 'the report', 120000);
    const done = await session.execute('return { ms: window.__printed.at - window.__clickAt, pages: window.__printed.pages };');
    report.push(done.ms);
    pages = done.pages;
    await session.execute(`window.__pages = ${pages}; window.__printed = null;`);
    await session.click('#qvStaticBtn');
    await until(() => session.execute('return window.__printed !== null;'), 'the static document', 60000);
    plain.push(await session.execute('return window.__printed.at - window.__clickAt;'));
    await session.execute('window.__printed = null;');
    await session.click('#qvBareBtn');
    await until(() => session.execute('return window.__printed !== null;'), 'the bare pages', 60000);
    bare.push(await session.execute('return window.__printed.at - window.__clickAt;'));
  }
  const [a, b, c] = [median(report), median(plain), median(bare)];
  console.log(`${`race report of a 24-hour race (${pages} pages), click to print dialog`.padEnd(72)} ${a.toFixed(0)} ms`);
  console.log(`${`the same ${pages} pages as a static document, through the same route`.padEnd(72)} ${b.toFixed(0)} ms`);
  console.log(`${'ratio (goal ≤ 2×)'.padEnd(72)} ${(a / b).toFixed(2)}×`);
  console.log(`${`${pages} bare page boxes through the same route`.padEnd(72)} ${c.toFixed(0)} ms`);
  console.log(`${'ratio to bare boxes'.padEnd(72)} ${(a / c).toFixed(2)}×`);
} finally {
  await session.close();
  removeFolder(folder);
}
