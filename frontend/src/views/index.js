// The analysis column: the registry, the views of this folder, and the switcher that
// shows them in the column (it starts once the document is parsed, after every view
// of every feature has registered).
import './texts.js';
import './race_plan.js';
import './rider_recap.js';
import './lap_times.js';
import './gap.js';
import './positions.js';
import './rider_compare.js';
import './best_sectors.js';
import './top_speed.js';
import './detail_texts.js';
import './regularity.js';
import './pit_stops.js';
import './fuel.js';
import './top_chrono.js';
import './warmup.js';
import './lap_history.js';
import './switcher.js';
