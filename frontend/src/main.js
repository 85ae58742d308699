// The page's entry: the core starts first, then each feature registers itself.
import './core/start.js';
import './settings/index.js';
import './theme/index.js';
import './language/index.js';
import './layout/index.js';
import './welcome/index.js';
import './filters/index.js';
import './tower/index.js';
import './views/index.js';
import './files/index.js';
import './replay/index.js';
import './race_header/index.js';
import './live/index.js';
import './scouting/index.js';
import './alerts/index.js';
import './navigation/index.js';
