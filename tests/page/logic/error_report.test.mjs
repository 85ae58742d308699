import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildErrorReport, MAIL_BODY_LIMIT, mailLink } from '../../../frontend/src/logic/error_report.js';

const FACTS = {
  version: '4.1.0', time: '2026-12-16T10:00:00.000Z', language: 'fr', window: 'main', theme: 'qiro', source: 'ewc',
  session: '', userAgent: 'WebKitGTK', screen: '1920×1080', settings: [['tankCapacity', '24']],
  problems: [
    { time: '2026-12-16T09:00:00.000Z', kind: 'action', message: 'Action inconnue : foo' },
    { time: '2026-12-16T09:30:00.000Z', kind: 'storage', message: 'Stockage plein' },
  ],
};

test('the report names the version and lists every buffered problem, the latest first', () => {
  const report = buildErrorReport(FACTS);
  assert.match(report, /^Qiro Vantor v4\.1\.0 — rapport de problème\n/);
  assert.match(report, /Problèmes relevés \(2\) :\n {2}2026-12-16T09:30:00\.000Z \[storage\] Stockage plein\n {2}2026-12-16T09:00:00\.000Z \[action\] Action inconnue : foo\n/);
  assert.match(report, /tankCapacity = 24/);
  assert.match(buildErrorReport({ ...FACTS, problems: [] }), /Problèmes relevés \(0\) :\n {2}aucun/);
});

const bodyOf = (url) => decodeURIComponent(new URL(url).searchParams.get('body'));
const encodedBodyLength = (url) => url.split('&body=')[1].length;

test('a short report goes whole into the mail link, encoded', () => {
  const { url, truncated } = mailLink('support@vantor.example', 'Rapport & co', 'a=1&b=2\nligne é');
  assert.equal(truncated, false);
  assert.ok(url.startsWith('mailto:support@vantor.example?subject=Rapport%20%26%20co&body='));
  assert.equal(bodyOf(url), 'a=1&b=2\nligne é');
});

test('a long report is cut at a character boundary within the limit and ends with the note', () => {
  for (const filler of ['x', 'é', '🏍', '&']) {
    const report = `début\n${filler.repeat(3000)}`;
    const { url, truncated } = mailLink('s@v.example', 'r', report, '[…] suite dans le presse-papiers');
    assert.equal(truncated, true, filler);
    assert.ok(encodedBodyLength(url) <= MAIL_BODY_LIMIT, `${filler}: ${encodedBodyLength(url)}`);
    assert.ok(encodedBodyLength(url) > MAIL_BODY_LIMIT - 40, `${filler}: room was left unused`);
    const body = bodyOf(url);
    assert.ok(body.startsWith('début\n') && body.endsWith('\n[…] suite dans le presse-papiers'), filler);
    assert.ok(!body.includes('\uFFFD'), filler);
  }
  // A broken half of an emoji in a problem text does not stop the link.
  assert.equal(mailLink('s@v.example', 'r', 'a\uD83Cb', '').truncated, false);
});
