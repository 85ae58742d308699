// The interactive tutorial: a bubble that points at one part of the page at a time.
// It starts by itself once, in the main window only, as soon as a session (the
// demonstration, typically) is on screen: never over the welcome screen or the terms
// gate; the flag that it ran is written then, by the main window alone. "🎯 Relancer le
// tutoriel interactif" in the settings starts it again from its first step at any time.
// A step whose target is not on screen (the replay button outside a replay) is left
// out and the count follows. The bubble is placed again when the window changes size
// and stays below the demonstration banner. "Passer", Escape or going home end it.
import { byId, setText } from '../core/dom.js';
import { gateIsUp, whenGateLifted } from '../core/gate.js';
import { onLanguage, t } from '../core/i18n.js';
import { closeOverlay, isOverlayOpen } from '../core/overlay.js';
import { raceState } from '../core/race_state.js';
import { registerHandlers } from '../core/registry.js';
import { defineSetting, validators } from '../core/settings.js';
import { isMainWindow } from '../core/window_kind.js';
import { onGoHome } from '../welcome/index.js';
import { onEscape } from './keyboard.js';
import { isOffered } from './offered.js';

export const TUTORIAL_STEPS = Object.freeze([
  { id: 'spaces', target: '#spaceNav', title: 'tuto_spaces_t', text: 'tuto_spaces' },
  { id: 'race', target: '.race-state', title: 'tuto_race_t', text: 'tuto_race' },
  { id: 'tower', target: '.col-tower .tower', title: 'tuto_tower_t', text: 'tuto_tower', side: 'right' },
  { id: 'filters', target: '.filterbar', title: 'tuto_filters_t', text: 'tuto_filters' },
  { id: 'views', target: '#viewtabs', title: 'tuto_views_t', text: 'tuto_views' },
  { id: 'replay', target: '#replayBtn', title: 'tuto_replay_t', text: 'tuto_replay' },
  { id: 'settings', target: '#settingsBtn', title: 'tuto_settings_t', text: 'tuto_settings' },
  { id: 'more', target: '#moreBtn', title: 'tuto_more_t', text: 'tuto_more' },
]);

// Whether the automatic first run has happened; the program's own memory, kept by Reset UI.
export const tutorialSeen = defineSetting('tutorialSeen', { default: false, validate: validators.boolean, kind: 'state' });

const GAP = 12;
const MARGIN = 8;

let running = false;
let currentId = null;
let highlighted = null;
let drawnSteps = '';

function targetOf(step) {
  return document.querySelector(step.target);
}

// The steps whose target is on screen now.
function shownSteps() {
  return TUTORIAL_STEPS.filter((step) => isOffered(targetOf(step)));
}

function unhighlight() {
  highlighted?.classList.remove('tuto-hl');
  highlighted = null;
}

function bannerBottom() {
  const banner = byId('demoBanner');
  return banner ? Math.max(0, banner.getBoundingClientRect().bottom) : 0;
}

// Below the target (arrow up) when there is room, else above it (arrow down); a tall
// target such as the standings gets the bubble at its right (arrow left).
function place(bubble, target, step) {
  const arrow = byId('tutoArr');
  const rect = target.getBoundingClientRect();
  const width = bubble.offsetWidth || 310;
  const height = bubble.offsetHeight || 160;
  const top = bannerBottom() + MARGIN;
  const viewportWidth = document.documentElement.clientWidth;
  const viewportHeight = document.documentElement.clientHeight;
  let left;
  let y;
  let side;
  if (step.side === 'right' && rect.right + GAP + width + MARGIN <= viewportWidth) {
    side = 'lt';
    left = rect.right + GAP;
    y = Math.max(rect.top, top);
  } else if (rect.bottom + GAP + height + MARGIN <= viewportHeight) {
    side = 'up';
    left = rect.left;
    y = rect.bottom + GAP;
  } else {
    side = 'dn';
    left = rect.left;
    y = rect.top - GAP - height;
  }
  left = Math.min(Math.max(MARGIN, left), Math.max(MARGIN, viewportWidth - width - MARGIN));
  y = Math.min(Math.max(top, y), Math.max(top, viewportHeight - height - MARGIN));
  bubble.style.left = `${Math.round(left)}px`;
  bubble.style.top = `${Math.round(y)}px`;
  if (arrow) {
    arrow.className = `tuto-arr ${side}`;
    // The arrow points at the target's middle, within the bubble's edge.
    if (side === 'lt') {
      arrow.style.left = '';
      arrow.style.top = `${Math.round(Math.min(Math.max(14, rect.top + Math.min(rect.height, 60) / 2 - y), height - 24))}px`;
    } else {
      arrow.style.top = '';
      arrow.style.left = `${Math.round(Math.min(Math.max(14, rect.left + Math.min(rect.width, 80) / 2 - left), width - 28))}px`;
    }
  }
}

function draw() {
  const bubble = byId('tutoBubble');
  if (!running || !bubble) return;
  const steps = shownSteps();
  drawnSteps = steps.map((item) => item.id).join(' ');
  let index = steps.findIndex((step) => step.id === currentId);
  if (index < 0) index = 0;
  const step = steps[index];
  if (!step) {
    endTutorial();
    return;
  }
  currentId = step.id;
  const target = targetOf(step);
  if (highlighted !== target) {
    unhighlight();
    target.classList.add('tuto-hl');
    highlighted = target;
  }
  setText(byId('tutoTag'), t('tuto_step', { step: index + 1, total: steps.length }));
  setText(byId('tutoTtl'), t(step.title));
  setText(byId('tutoTxt'), t(step.text));
  const previous = byId('tutoPrevBtn');
  if (previous) previous.disabled = index === 0;
  const next = byId('tutoNextBtn');
  if (next) setText(next, t(index === steps.length - 1 ? 'tuto_done' : 'tuto_next'));
  bubble.classList.add('tuto-on');
  place(bubble, target, step);
}

export function startTutorial() {
  running = true;
  currentId = TUTORIAL_STEPS[0].id;
  draw();
}

export function isTutorialRunning() {
  return running;
}

function endTutorial() {
  if (!running) return false;
  running = false;
  currentId = null;
  unhighlight();
  byId('tutoBubble')?.classList.remove('tuto-on');
  return true;
}

function tutoGo(step) {
  if (!running) return;
  const steps = shownSteps();
  const index = steps.findIndex((item) => item.id === currentId);
  const next = index + (step < 0 ? -1 : 1);
  if (next >= steps.length) {
    endTutorial();
    return;
  }
  currentId = steps[Math.max(0, next)].id;
  draw();
}

function startTutorialFromSettings() {
  const settings = byId('settingsModal');
  if (settings && isOverlayOpen(settings)) closeOverlay(settings);
  startTutorial();
}

// The automatic first run: once a session is on screen, in the main window, with the
// welcome screen and the terms gate gone. holdFirstRun() keeps it from starting (the
// test page of the other features, whose clicks the bubble would cover).
let scheduled = false;
let firstRunHeld = false;

export function holdFirstRun() {
  firstRunHeld = true;
}

function maybeStartFirstRun() {
  if (firstRunHeld || scheduled || running || tutorialSeen.get() || !isMainWindow()) return;
  if (raceState.session() === 0 || document.body.classList.contains('wel-home') || gateIsUp()) return;
  scheduled = true;
  // After the page has drawn the session, so that the steps find their targets.
  setTimeout(() => {
    scheduled = false;
    if (running || tutorialSeen.get() || raceState.session() === 0 || document.body.classList.contains('wel-home')) return;
    tutorialSeen.set(true);
    startTutorial();
  }, 400);
}

export function installTutorial() {
  registerHandlers({ tutoGo, endTutorial, startTutorialFromSettings });
  onEscape(endTutorial);
  onGoHome(endTutorial);
  let pending = null;
  window.addEventListener('resize', () => {
    cancelAnimationFrame(pending);
    pending = requestAnimationFrame(draw);
  });
  onLanguage(draw);
  // Targets come and go (the replay button while a replay plays): the count and the
  // place follow.
  const follow = () => {
    if (running && shownSteps().map((step) => step.id).join(' ') !== drawnSteps) draw();
  };
  raceState.subscribe(() => {
    follow();
    maybeStartFirstRun();
  });
  new MutationObserver(follow).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
  new MutationObserver(maybeStartFirstRun).observe(document.body, { attributes: true, attributeFilter: ['class'] });
  whenGateLifted(maybeStartFirstRun);
}
