// The race report in the real program: a real click on the ⋯ menu's entry opens the
// print window (the program's one new window), the page fills it with page boxes whose
// "Page k / N" is true, names and log texts as text, no script, and calls print; the
// program prints that window through GTK's "Print to File" (the QV_PRINT_TO_FILE seam),
// and the PDF is read back with pdfinfo (A4, N pages) and pdftotext (page by page).
// Under automation the engine drops window.print() (no dialog may block the session), so
// the print call, when it comes, asks the print window's own print handler of the seam
// to run the print operation its "print" signal would have run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { demonstrationSession, makeRace } from '../../tools/race_fixtures/index.mjs';
import { outputDir, removeFolder, until } from './support/program.mjs';
import { installRecorder, loadPickedFile, takeRecord, waitForPaint } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const run = promisify(execFile);
const HOSTILE = '<b onclick="x()">Rouge</b>';

// Opens `document` in the program through the open dialog, clicks the report of
// `number` and gives what the print window held when it was asked to print.
async function printReport(name, document, number) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `qv-report-${name}-`));
  const file = path.join(folder, `${name}.json`);
  const pdf = path.join(folder, `${name}.pdf`);
  fs.writeFileSync(file, JSON.stringify(document));
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([file])}\n`);
  const session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder, QV_PRINT_TO_FILE: pdf } });
  try {
    await installRecorder(session);
    await waitForPaint(session);
    await loadPickedFile(session);
    await until(() => session.execute(`return !!document.querySelector('#towerBody tr[data-bike="${number}"]');`), 'the session', 60000);
    await session.execute(`document.querySelector('#towerBody tr[data-bike="${number}"] td[data-col="col-team"]').click();`);
    await session.execute(`
      const open = window.open.bind(window);
      window.open = (...args) => {
        const target = open(...args);
        if (target) target.print = () => {
          const doc = target.document;
          window.__printed = {
            pages: [...doc.querySelectorAll('.rp-page')].map((page) => ({ height: page.getBoundingClientRect().height, text: page.textContent })),
            scripts: doc.querySelectorAll('script').length, text: doc.body.textContent,
            images: [...doc.images].every((image) => image.complete && image.naturalWidth > 0),
          };
        };
        return target;
      };`);
    const started = Date.now();
    await session.click('#moreBtn');
    await session.click('#reportBtn');
    await until(() => session.execute('return !!window.__printed;'), 'the report', 120000);
    const seconds = (Date.now() - started) / 1000;
    const printed = await session.execute('return window.__printed;');
    const handles = await session.windowHandles();
    assert.equal(handles.length, 2, 'the print window beside the main one');
    await session.screenshot(`e2e-report-${name}-main`);
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
    // The print call the engine dropped, made by the print window itself.
    const main = await session.currentWindow();
    await session.switchToWindow(handles.find((handle) => handle !== main));
    await session.execute('window.webkit.messageHandlers.qvPrintToFile.postMessage("");');
    await session.switchToWindow(main);
    const sheets = await untilPrinted(pdf);
    return { printed, seconds, sheets: await checkPdf(pdf, name, sheets) };
  } finally {
    await session.close();
    removeFolder(folder);
  }
}

function checkPages(printed) {
  const count = printed.pages.length;
  printed.pages.forEach((page, k) => {
    assert.ok(Math.abs(page.height - 1122) < 1, `page ${k + 1} is ${page.height} px tall`);
    assert.ok(page.text.includes(`Page ${k + 1} / ${count}`), `page ${k + 1} of ${count} says so`);
  });
  assert.equal(printed.scripts, 0, 'the report has no script');
  assert.equal(printed.images, true, 'every picture decoded before printing');
  return count;
}

// Waits for the print file to be written out whole (pdfinfo reads it), gives its
// pdfinfo text.
async function untilPrinted(pdf) {
  let info = null;
  await until(async () => {
    if (!fs.existsSync(pdf)) return false;
    try {
      info = (await run('pdfinfo', [pdf])).stdout;
      return true;
    } catch {
      return false;
    }
  }, 'the printed file', 120000);
  return info;
}

async function checkPdf(pdf, name, info) {
  assert.match(info, /Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\)/);
  const count = Number(/Pages:\s+(\d+)/.exec(info)[1]);
  for (let page = 1; page <= count; page += 1) {
    const { stdout } = await run('pdftotext', ['-f', String(page), '-l', String(page), '-layout', pdf, '-']);
    assert.ok(stdout.includes(`Page ${page} / ${count}`), `page ${page} of ${count} says so`);
  }
  const { stdout: text } = await run('pdftotext', [pdf, '-']);
  fs.copyFileSync(pdf, path.join(outputDir, `e2e-report-${name}.pdf`));
  await run('pdftoppm', ['-f', '1', '-l', '1', '-r', '60', '-png', '-singlefile', pdf, path.join(outputDir, `e2e-report-${name}-page1`)]);
  return { count, text };
}

test('the demonstration\'s report fills the print window, every page counted, names as text', async () => {
  const demo = demonstrationSession();
  demo.bikes.find((bike) => String(bike.number) === '21').team = `Kestrel ${HOSTILE}`;
  demo.raceLog = [{ t: 5400, icon: '📝', text: `Pneus ${HOSTILE} neufs` }];
  const { printed, seconds, sheets } = await printReport('demonstration', demo, '21');
  const count = checkPages(printed);
  assert.ok(count >= 4 && count <= 8, `${count} pages`);
  assert.ok(printed.text.includes(`Kestrel ${HOSTILE}`), 'the team name as text');
  assert.ok(printed.text.includes(`Pneus ${HOSTILE} neufs`), 'the log entry as text');
  assert.equal(sheets.count, count, 'one A4 sheet per page box');
  // pdftotext spaces some glyphs apart ("</ b>"): compared without white space.
  const flat = sheets.text.replace(/\s+/g, '');
  assert.ok(flat.includes(`Kestrel${HOSTILE}`.replace(/\s+/g, '')), 'the team name prints as text');
  assert.ok(flat.includes(`Pneus${HOSTILE}neufs`.replace(/\s+/g, '')), 'the log entry prints as text');
  console.log(`[report] demonstration: ${count} pages in ${seconds.toFixed(1)} s, printed on ${sheets.count} A4 sheets`);
});

test('a 24-hour race\'s report runs every passing over as many pages as it takes', async () => {
  const race = makeRace({ hours: 24, count: 30, seed: 24 });
  const { printed, seconds, sheets } = await printReport('24h', race, String(race.bikes[0].number));
  const count = checkPages(printed);
  assert.ok(count >= 8, `${count} pages`);
  assert.equal(sheets.count, count, 'one A4 sheet per page box');
  console.log(`[report] 24 hours: ${count} pages in ${seconds.toFixed(1)} s, printed on ${sheets.count} A4 sheets`);
});
