// Championship points: the standings imported from a standings PDF, projected with the
// race's points as it runs. The widget's body (widget.js) is what the dashboard's
// "＋ Widget" menu places, in category "Classement & course"; the settings are declared
// here as the page loads, so export, reset and profiles know them from the start.
import './settings.js';
import './texts.js';

export { mountChampPoints } from './widget.js';
export { openChampImport } from './import.js';

export const CHAMP_POINTS_WIDGET = Object.freeze({
  id: 'champPoints', title: 'cp_widget', category: 'Classement & course',
});
