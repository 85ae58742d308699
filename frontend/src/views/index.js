// The analysis column: the registry, the views of this folder, and the switcher that
// shows them in the column (it starts once the document is parsed, after every view
// of every feature has registered).
import './texts.js';
import './switcher.js';
