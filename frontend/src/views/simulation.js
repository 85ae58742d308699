// "Simulation" (beta): the strategy tools docked in one view: the undercut calculator in
// simUcHost, the Safety-Car scenario and the end-of-race projection in their blocks. The
// tools fill their own hosts; this view only shows the container, and picks its bikes
// itself, so it needs no selection.
import { registerView } from './registry.js';

function createSimulation(host) {
  return {
    render() {
      host.wrap('simWrap');
    },
  };
}

registerView({ id: 'simulation', tab: 'vw_tab_simulation', surface: 'simWrap', needsBikes: false, create: createSimulation });
