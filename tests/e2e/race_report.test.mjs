// The race report printed by the real program: a real click on the ⋯ menu's entry opens
// the print window, the page fills it, and its print goes through the toolkit's "Print
// to File" printer (the test seam stands in for the dialog's choice). The PDF is A4, its
// page count is the one each page prints ("Page k / N" on page k), and a team name and a
// log entry holding HTML print as text; page 1 is rendered for a person to look at.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { demonstrationSession, makeRace } from '../../tools/race_fixtures/index.mjs';
import { outputDir, removeFolder, until } from './support/program.mjs';
import { installRecorder, takeRecord, waitForPaint } from './support/page.mjs';
import { startSession } from './support/webdriver.mjs';

const run = promisify(execFile);
const HOSTILE = '<b onclick="x()">Rouge</b>';

// Opens `session` in the program through the open dialog, prints the report of `number`
// and gives the PDF's path.
async function printReport(name, document, number) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `qv-report-${name}-`));
  const file = path.join(folder, `${name}.json`);
  fs.writeFileSync(file, JSON.stringify(document));
  fs.writeFileSync(path.join(folder, 'answers.jsonl'), `${JSON.stringify([file])}\n`);
  const pdf = path.join(folder, `${name}.pdf`);
  const session = await startSession({ env: { QV_SCRIPTED_DIALOGS: folder, QV_PRINT_TO_FILE: pdf } });
  try {
    await installRecorder(session);
    await waitForPaint(session);
    await session.execute("document.querySelector('.wel-station[data-act=\"openFileChooser\"]').click();");
    await until(() => session.execute("return document.getElementById('openFileModal').classList.contains('open');"), 'the chooser');
    await session.execute("document.querySelector('#openFileModal [data-act=\"fileChooserLoad\"]').click();");
    await until(() => session.execute(`return !!document.querySelector('#towerBody tr[data-bike="${number}"]');`), 'the session', 30000);
    await session.execute(`document.querySelector('#towerBody tr[data-bike="${number}"] td[data-col="col-team"]').click();`);
    const started = Date.now();
    await session.click('#moreBtn');
    await session.click('#reportBtn');
    // The file is complete once its size holds still.
    let size = -1;
    await until(() => {
      const now = fs.existsSync(pdf) ? fs.statSync(pdf).size : -1;
      const settled = now > 0 && now === size;
      size = now;
      return settled;
    }, 'the printed file', 120000);
    const seconds = (Date.now() - started) / 1000;
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
    const windows = await session.windowHandles();
    assert.equal(windows.length, 2, 'the print window beside the main one');
    return { pdf, folder, seconds };
  } finally {
    await session.close();
  }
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

test('the demonstration\'s report prints on A4 through the print window, every page counted', async () => {
  const demo = demonstrationSession();
  demo.bikes.find((bike) => String(bike.number) === '21').team = `Kestrel ${HOSTILE}`;
  demo.raceLog = [{ t: 5400, icon: '📝', text: `Pneus ${HOSTILE} neufs` }];
  const { pdf, folder, seconds } = await printReport('demonstration', demo, '21');
  try {
    const { count, text } = await checkPdf(pdf, 'demonstration');
    assert.ok(count >= 4 && count <= 8, `${count} pages`);
    assert.ok(text.includes(`Kestrel ${HOSTILE}`), 'the team name prints as text');
    assert.ok(text.includes(`Pneus ${HOSTILE} neufs`), 'the log entry prints as text');
    assert.ok(text.includes('SYNTHÈSE DES RELAIS'));
    console.log(`[report] demonstration: ${count} pages in ${seconds.toFixed(1)} s`);
  } finally {
    removeFolder(folder);
  }
});

test('a 24-hour race\'s report prints every passing over as many A4 pages as it takes', async () => {
  const race = makeRace({ hours: 24, count: 30, seed: 24 });
  const number = String(race.bikes[0].number);
  const { pdf, folder, seconds } = await printReport('24h', race, number);
  try {
    const { count, text } = await checkPdf(pdf, '24h');
    assert.ok(count >= 8, `${count} pages`);
    assert.ok(text.includes('TOUR PAR TOUR'));
    console.log(`[report] 24 hours: ${count} pages in ${seconds.toFixed(1)} s`);
  } finally {
    removeFolder(folder);
  }
});
