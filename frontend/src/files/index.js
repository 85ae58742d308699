// Session files: loading frozen snapshots (JSON and CSV, several at once, the welcome
// screen's chooser, "snapshot.json"), the export and the other files the page writes,
// and the window capture. The replay feature reads the loaded stack from sources.js.
import { installArchive } from './archive.js';
import { installExports } from './export.js';
import { installLoading } from './load.js';

installLoading();
installExports();
installArchive();
