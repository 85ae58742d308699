// The application page with the test stand-ins, plus what the poll benchmark calls.
import '../../tests/page/browser/fixtures/dashboard_fixture.js';
import { selectionActions } from '../../frontend/src/core/page_state.js';
import { driveSessionClock } from '../../frontend/src/core/session_clock.js';
import { pageBatcher } from '../../frontend/src/core/store.js';
import { showView } from '../../frontend/src/views/switcher.js';

// The live source's clock, read when the page asks for the time, as a running feed drives it.
let now = null;
let release = null;

window.__bench = {
  drive(at) {
    now = at;
    release?.();
    release = driveSessionClock('live', () => now);
    pageBatcher.flush();
  },
  show(id) {
    showView(id);
  },
  select(numbers) {
    selectionActions.clearSelection();
    selectionActions.selectBikes(numbers);
    pageBatcher.flush();
  },
  // One live poll as the page takes it: the batch into the race state, then the one
  // drawing of everything it changed (the tower, the view on screen). Gives its script
  // time in ms.
  poll(batch, at) {
    now = at;
    const start = performance.now();
    window.__fixture.live.claim.apply(batch);
    pageBatcher.flush();
    return performance.now() - start;
  },
};
