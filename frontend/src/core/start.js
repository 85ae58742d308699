// Start-up of the page's core, before any feature: the overlay manager and the
// dispatcher listen from here on, uncaught failures land in the problem buffer,
// the names the native side calls exist on window, and the settings follow what
// other windows store. Only the main window writes the storage's schema version.
import { flushBeforeClose } from './close_flush.js';
import { clickEl, installDispatcher, overlayClose } from './dispatcher.js';
import { installOverlayManager } from './overlay.js';
import { describeError, reportProblem } from './problems.js';
import { exposeGlobal, registerHandlers } from './registry.js';
import { followStorageEvents, recordSchemaVersion } from './settings.js';
import { isMainWindow } from './window_kind.js';

// The native F1 key runs "try{_helpKey()}catch(e){}"; the help feature registers it.
// Before the main window closes the native side awaits _flushBeforeClose().
export const NATIVE_GLOBALS = Object.freeze(['_helpKey', '_flushBeforeClose']);

window.addEventListener('error', (event) => {
  reportProblem('page', `${event.message || 'Erreur'} (${event.filename || '?'}:${event.lineno || 0})`);
});
window.addEventListener('unhandledrejection', (event) => {
  reportProblem('page', `Promesse rejetée : ${describeError(event.reason)}`);
});

installOverlayManager(window);
installDispatcher(document);
registerHandlers({ overlayClose, clickEl, _flushBeforeClose: flushBeforeClose });
for (const name of NATIVE_GLOBALS) exposeGlobal(name, window);
followStorageEvents(window);
if (isMainWindow()) recordSchemaVersion();

// The first frame after the document is ready, as a performance mark: the start-up
// benchmark reads it through the automation session; nothing else looks at it.
export const FIRST_PAINT_MARK = 'qv-first-paint';
const markFirstPaint = () => requestAnimationFrame(() => performance.mark(FIRST_PAINT_MARK));
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', markFirstPaint, { once: true });
else markFirstPaint();
