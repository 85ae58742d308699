// The alerts' sound and voice in the real program's web view: the page's one audio
// context runs once the user has clicked, and the web view's own speech synthesis reads
// the alerts out, during the demonstration with two bikes picked in the tower. Clicks
// are the driver's own pointer events, the user's gestures the web view asks for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installRecorder, takeRecord, waitForPaint } from './support/page.mjs';
import { screenshotWhenPainted, until, waitForWindow } from './support/program.mjs';
import { startSession } from './support/webdriver.mjs';

// Records what the engine does with each utterance (its start and end), and the state of
// the audio context each time the page makes a tone; the real engine and context do it.
const WATCH = `
  window.__heard = { speech: [], tones: [] };
  const Utterance = window.SpeechSynthesisUtterance;
  window.SpeechSynthesisUtterance = class extends Utterance {
    constructor(text) {
      super(text);
      this.addEventListener('start', () => window.__heard.speech.push(['start', text]));
      this.addEventListener('end', () => window.__heard.speech.push(['end', text]));
      this.addEventListener('error', (event) => window.__heard.speech.push(['error', event.error]));
    }
  };
  const make = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function createOscillator() {
    window.__heard.tones.push(this.state);
    return make.call(this);
  };
  return { speech: 'speechSynthesis' in window, voices: speechSynthesis.getVoices().map((voice) => voice.lang) };`;

test('in the real web view the signal plays through a running audio context and the voice reads the alerts', async () => {
  const session = await startSession();
  const press = (selector) => session.click(selector).catch((error) => { throw new Error(`${selector}: ${error.message}`); });
  try {
    // The tutorial's first run would lie over the tower: seen already.
    await waitForPaint(session);
    await session.execute("localStorage.setItem('qv.tutorialSeen', 'true'); setTimeout(() => location.reload(), 0);");
    await until(() => session.execute("return document.readyState === 'complete' && !!document.getElementById('welDemoBtn')").catch(() => false), 'the page again');
    await installRecorder(session);
    await waitForPaint(session);
    const facts = await session.execute(WATCH);
    assert.equal(facts.speech, true, 'the web view has speech synthesis');
    await press('#welDemoBtn');
    await until(() => session.execute("return !document.body.classList.contains('wel-home') && !!document.querySelector('#towerBody tr[data-bike=\"5\"]')"), 'the demonstration');
    // Two rows of the tower (they slide as the field sorts itself: clicked in the page).
    await session.execute(`for (const bike of ['5', '21']) document.querySelector('#towerBody tr[data-bike="' + bike + '"] td[data-col="col-team"]').click();`);
    // The dialog from the bell's centre; a click on a row's label ticks its box.
    await press('#alertBtn');
    await press('#alertCenter [data-act="alertCenterSettings"]');
    await press('#alertModal .alert-row:has(#alSound) .al-lbl');
    await press('#alertModal .alert-row:has(#alVoice) .al-lbl');
    await press('#alertModal [data-act="closeAlertSettings"]');
    assert.deepEqual(await session.execute("const s = JSON.parse(localStorage.getItem('qv.alerts')); return [s.sound, s.voice];"), [true, true]);
    // Ticking the voice says so, in the real engine, to its end.
    await until(() => session.execute("return window.__heard.speech.some(([what, text]) => what === 'end' && text === 'Alertes vocales activées.')"), 'the voice', 30000);
    // Ticking the sound made the signal on a context the clicks let run.
    const tones = await session.execute('return window.__heard.tones');
    assert.ok(tones.length >= 2 && tones.every((state) => state === 'running'), tones.join());
    // A position of bike 5 or 21 changes in the first laps at x10: told, spoken and signalled.
    await until(() => session.execute("return document.querySelectorAll('#toastStack .toast-pos').length > 0"), 'a position alert', 90000);
    await until(() => session.execute("return window.__heard.speech.some(([what, text]) => what === 'start' && /^#(5|21) /.test(text))"), 'the alert spoken', 30000);
    assert.ok((await session.execute('return window.__heard.tones.length')) > tones.length, 'the alert signalled');
    assert.deepEqual((await session.execute('return window.__heard.speech')).filter(([what]) => what === 'error'), []);
    await screenshotWhenPainted(() => waitForWindow('Qiro Vantor', 30, session.pid), 'e2e-alerts-toasts');
    assert.deepEqual(await takeRecord(session), { violations: [], problems: [] });
  } finally {
    await session.close();
  }
});
