// The strategy tools: the undercut calculator (a dialog, and docked in the Simulation
// view), the Safety-Car scenario and the end-of-race projection, all three in the
// Simulation view ("Simulation", beta), which needs no selection: the tools take their
// bikes from the undercut form, the watched bikes and the whole field.
import { byId, onReady, setText } from '../core/dom.js';
import { onLanguage, t } from '../core/i18n.js';
import { isOverlayOpen } from '../core/overlay.js';
import { registerHandlers } from '../core/registry.js';
import { pageBatcher } from '../core/store.js';
import { part } from '../views/host.js';
import { registerView } from '../views/registry.js';
import { renderProjection } from './projection.js';
import { runSafetyCar } from './safety_car.js';
import './texts.js';
import {
  closeUndercutDialog, computeUndercut, dockForm, formShown, openUndercutDialog, syncBikeLists, writeFormTexts,
} from './undercut.js';

// A change of the form: the verdict, then the scenario that reads the same form.
function runUndercut() {
  computeUndercut();
  runSafetyCar();
}

function openUndercut() {
  openUndercutDialog();
  runUndercut();
}

function closeUndercut() {
  closeUndercutDialog();
}

function runScSim() {
  runSafetyCar();
}

registerHandlers({ runUndercut, openUndercut, closeUndercut, runScSim });

registerView({
  id: 'simulation',
  tab: 'vw_tab_simulation',
  surface: 'simWrap',
  needsBikes: false,
  watch: ['setting:tankCapacity', 'setting:myTeam'],
  create(host) {
    return {
      render() {
        const wrap = host.wrap('simWrap');
        if (!wrap) return;
        if (wrap.id === 'simWrap') {
          dockForm();
          syncBikeLists();
          runUndercut();
        }
        renderProjection(part(wrap, 'simProjContent'));
      },
    };
  },
});

// The dialog follows each batch too while it is open (the view draws itself).
pageBatcher.onFlush((names) => {
  if (!names.has('race') || !isOverlayOpen(byId('undercutModal'))) return;
  syncBikeLists();
  runUndercut();
});

// The form's and the blocks' own texts ([data-text]), in the current language.
function writeTexts() {
  for (const root of [byId('ucFormNode'), byId('undercutBtn'), byId('simWrap')]) {
    if (!root) continue;
    const nodes = root.matches('[data-text]') ? [root] : [];
    for (const node of [...nodes, ...root.querySelectorAll('[data-text]')]) setText(node, t(node.dataset.text));
  }
  writeFormTexts();
  if (formShown()) runUndercut();
}

onLanguage(writeTexts);
onReady(writeTexts);
