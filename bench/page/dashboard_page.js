// The application page with the test stand-ins, plus what the dashboard benchmark calls.
import './poll_page.js';
import { callHandler } from '../../frontend/src/core/registry.js';
import { addWidget } from '../../frontend/src/dashboard/index.js';

window.__dashBench = {
  space: (name) => callHandler('switchSpace', [name]),
  add: (kind, option = null) => addWidget(kind, option, 'dash'),
};
