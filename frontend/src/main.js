// The page's entry: it only imports the features, each of which registers itself.
import { formatLapTime } from './logic/lap_time.js';

document.getElementById('app').textContent = `Qiro Vantor ${formatLapTime(98456)}`;
