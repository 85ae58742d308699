// The alerts' sound and voice. The sound is a short two-tone signal the page makes
// itself (no sound file is shipped), through one audio context for the page's life: the
// web view starts it suspended until the user does something, so it is made, or
// resumed, on the user's first press of a key or a button. The voice is the web view's
// speech synthesis, in the interface's language; its queue holds a few messages at
// most, the latest ones, so a burst of alerts is never read out minutes late. Without
// speech synthesis the voice does nothing and the sound still plays.
const TONES = Object.freeze([[880, 0], [660, 0.11]]);
const TONE_S = 0.1;
// A burst of alerts in one moment gives one signal.
const SOUND_GAP_MS = 1200;
const SPEECH_QUEUE = 3;
const VOICES = { fr: 'fr-FR', en: 'en-GB' };

let context = null;
let lastSound = -Infinity;

function audioContext() {
  if (context) return context;
  const Context = globalThis.AudioContext ?? globalThis.webkitAudioContext;
  if (typeof Context !== 'function') return null;
  try {
    context = new Context();
  } catch {
    context = null;
  }
  return context;
}

// Called on the user's gestures: the context exists and runs from then on.
export function wakeAudio() {
  const audio = audioContext();
  if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
}

export function installAudioWake(target = globalThis.document) {
  if (!target) return;
  const wake = () => wakeAudio();
  target.addEventListener('pointerdown', wake, { capture: true, passive: true });
  target.addEventListener('keydown', wake, { capture: true, passive: true });
}

// Plays the signal at volume (0 to 1); gives false when it could not (no audio, a signal
// a moment ago, nothing to hear). `preview`: the user asked to hear it, now.
export function playSignal(volume, { preview = false } = {}) {
  const now = performance.now();
  if (!(volume > 0) || (!preview && now - lastSound < SOUND_GAP_MS)) return false;
  const audio = audioContext();
  if (!audio) return false;
  lastSound = now;
  if (audio.state === 'suspended') audio.resume().catch(() => {});
  const start = audio.currentTime + 0.02;
  for (const [frequency, offset] of TONES) {
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'sine';
    oscillator.frequency.value = frequency;
    const at = start + offset;
    gain.gain.setValueAtTime(0, at);
    gain.gain.linearRampToValueAtTime(0.35 * Math.min(1, volume), at + 0.01);
    gain.gain.exponentialRampToValueAtTime(0.0001, at + TONE_S);
    oscillator.connect(gain);
    gain.connect(audio.destination);
    oscillator.start(at);
    oscillator.stop(at + TONE_S + 0.02);
  }
  return true;
}

// ---- voice ----------------------------------------------------------------------------

const queue = [];
let speaking = false;
let current = null;

function synthesis() {
  const speech = globalThis.speechSynthesis;
  return speech && typeof globalThis.SpeechSynthesisUtterance === 'function' ? speech : null;
}

function voiceFor(speech, lang) {
  const wanted = VOICES[lang] ?? VOICES.fr;
  const voices = speech.getVoices?.() ?? [];
  return voices.find((voice) => voice.lang === wanted) ?? voices.find((voice) => voice.lang?.slice(0, 2) === wanted.slice(0, 2)) ?? null;
}

function next() {
  const speech = synthesis();
  if (!speech || speaking || !queue.length) return;
  const { text, lang, volume } = queue.shift();
  const utterance = new globalThis.SpeechSynthesisUtterance(text);
  utterance.lang = VOICES[lang] ?? VOICES.fr;
  const voice = voiceFor(speech, lang);
  if (voice) utterance.voice = voice;
  utterance.volume = Math.max(0, Math.min(1, volume));
  speaking = true;
  // An engine that never says it finished must not hold the queue for good.
  const timer = setTimeout(() => done(), 4000 + text.length * 150);
  timer?.unref?.();
  function done() {
    clearTimeout(timer);
    if (!speaking || utterance !== current) return;
    speaking = false;
    current = null;
    next();
  }
  current = utterance;
  utterance.onend = done;
  utterance.onerror = done;
  speech.speak(utterance);
}

// Queues a message to be spoken; the oldest waiting messages give way beyond the queue's
// size. Gives false without speech synthesis.
export function speak(text, { lang = 'fr', volume = 0.6 } = {}) {
  if (!synthesis() || !text) return false;
  queue.push({ text: String(text), lang, volume });
  while (queue.length > SPEECH_QUEUE) queue.shift();
  next();
  return true;
}

// Stops the voice at once: what is being said and what waits.
export function silence() {
  queue.length = 0;
  const speech = synthesis();
  if (speech && speaking) speech.cancel();
  speaking = false;
  current = null;
}
