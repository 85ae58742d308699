// The application page with the test stand-ins, plus what the tower benchmark calls.
import '../../tests/page/browser/fixtures/dashboard_fixture.js';
import { mountStandings, renderTowers } from '../../frontend/src/tower/index.js';

window.__bench = {
  // One drawing of the tower after a batch; gives its script time in ms.
  update: () => renderTowers('batch'),
  // The floor: the same standings built from nothing into a new table.
  fullBuild() {
    const host = document.createElement('div');
    document.body.append(host);
    const start = performance.now();
    const standings = mountStandings(host);
    const ms = performance.now() - start;
    standings.destroy();
    host.remove();
    return ms;
  },
};
