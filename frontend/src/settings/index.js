// The settings feature: the start-up notices (first, so the "storage-recovered"
// listener is in place before any data file is read), the settings dialog with the
// configuration's export and import and Reset UI, "Mon équipe" and the error report.
import './startup_notices.js';
import '../core/maker.js';
import './dialog.js';
import './my_team.js';
import './error_report.js';
