// The three workspaces that analyse several loaded sessions at once: Scouting (riders
// rated over the races), Qualif (the teams' qualifying times) and Comparatif Q/C (top
// speed and sectors, qualifying against the race). They read the loaded stack
// (files/sources.js), never the race archives; each is drawn while it is shown, again
// when the stack, the language, the theme or the slow-lap threshold changes.
// "🗑 Effacer les séances chargées" (⋯ menu) and the scouting's "🗑 Effacer" empty the stack.
import { byId } from '../core/dom.js';
import { onLanguage } from '../core/i18n.js';
import { registerHandlers } from '../core/registry.js';
import { slowLapThreshold } from '../filters/settings.js';
import { myTeam } from '../settings/values.js';
import { clearRaces, loadedSessions } from './common.js';
import { renderComparison } from './comparison_view.js';
import { renderQualifying } from './qualifying_view.js';
import { renderScouting } from './scouting_view.js';

const VIEWS = [
  { space: 'space-scouting', render: renderScouting },
  { space: 'space-qualif', render: renderQualifying },
  { space: 'space-compare', render: renderComparison },
];

// Drawn when shown; a workspace out of sight is drawn again when it comes back.
const stale = new Set(VIEWS);

function redraw() {
  for (const view of VIEWS) {
    if (document.body.classList.contains(view.space)) {
      stale.delete(view);
      view.render();
    } else {
      stale.add(view);
    }
  }
}

function showSpaces() {
  for (const view of VIEWS) {
    if (stale.has(view) && document.body.classList.contains(view.space)) {
      stale.delete(view);
      view.render();
    }
  }
}

const compareCard = byId('welCompareCard');
if (compareCard) compareCard.hidden = false;
registerHandlers({ scoutClearLoaded: clearRaces });
loadedSessions.subscribe(redraw);
slowLapThreshold.subscribe(redraw);
myTeam.subscribe(redraw);
onLanguage(redraw);
new MutationObserver(showSpaces).observe(document.body, { attributes: true, attributeFilter: ['class'] });
showSpaces();
