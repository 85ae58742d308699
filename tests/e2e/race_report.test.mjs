// The race report in the real program: a real click on the ⋯ menu's entry opens the
// print window (the program's one new window), the page fills it with page boxes whose
// "Page k / N" is true, names and log texts as text, no script, and calls print.
// Printing through GTK's "Print to File" (the QV_PRINT_TO_FILE seam, checked with pdfinfo
// and pdftotext) is the second part: under the WebDriver session of these tests the web
// process never hands window.print() to the program, so that part is skipped until it
// can run without the driver.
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
  fs.writeFileSync(file, JSON.stringify(document));
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([file])}\n`);
  const session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder } });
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
    assert.equal((await session.windowHandles()).length, 2, 'the print window beside the main one');
    await session.screenshot(`e2e-report-${name}-main`);
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
    return { printed, seconds };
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

async function checkPdf(pdf, name) {
  const { stdout: info } = await run('pdfinfo', [pdf]);
  assert.match(info, /Page size:\s+595\.\d+ x 841\.\d+ pts \(A4\)/);
  const count = Number(/Pages:\s+(\d+)/.exec(info)[1]);
  for (let page = 1; page <= count; page += 1) {
    const { stdout } = await run('pdftotext', ['-f', String(page), '-l', String(page), '-layout', pdf, '-']);
    assert.ok(stdout.includes(`Page ${page} / ${count}`), `page ${page} of ${count} says so`);
  }
  const { stdout: text } = await run('pdftotext', [pdf, '-']);
  await run('pdftoppm', ['-f', '1', '-l', '1', '-r', '60', '-png', '-singlefile', pdf, path.join(outputDir, `e2e-report-${name}-page1`)]);
  return { count, text };
}

test('the demonstration\'s report fills the print window, every page counted, names as text', async () => {
  const demo = demonstrationSession();
  demo.bikes.find((bike) => String(bike.number) === '21').team = `Kestrel ${HOSTILE}`;
  demo.raceLog = [{ t: 5400, icon: '📝', text: `Pneus ${HOSTILE} neufs` }];
  const { printed, seconds } = await printReport('demonstration', demo, '21');
  const count = checkPages(printed);
  assert.ok(count >= 4 && count <= 8, `${count} pages`);
  assert.ok(printed.text.includes(`Kestrel ${HOSTILE}`), 'the team name as text');
  assert.ok(printed.text.includes(`Pneus ${HOSTILE} neufs`), 'the log entry as text');
  console.log(`[report] demonstration: ${count} pages in ${seconds.toFixed(1)} s`);
});

test('a 24-hour race\'s report runs every passing over as many pages as it takes', async () => {
  const race = makeRace({ hours: 24, count: 30, seed: 24 });
  const { printed, seconds } = await printReport('24h', race, String(race.bikes[0].number));
  const count = checkPages(printed);
  assert.ok(count >= 8, `${count} pages`);
  console.log(`[report] 24 hours: ${count} pages in ${seconds.toFixed(1)} s`);
});

// Kept for when window.print() reaches the program under test: the PDF of the print seam.
test('the print goes to A4 pages through "Print to File"', { skip: 'window.print() never reaches the program under the WebDriver session' }, async () => {
  const pdf = process.env.QV_REPORT_PDF;
  await checkPdf(pdf, 'report');
});
