// How the user moves around the page: the ⋯ menu, full screen, the command palette,
// the keyboard shortcuts and the interactive tutorial. Imported after every other
// feature, so that the menu and the palette find each feature's handlers registered.
import { onReady } from '../core/dom.js';
import { installFullscreen } from './fullscreen.js';
import { installKeyboard } from './keyboard.js';
import { installMenu, markServed } from './menu.js';
import { installPalette } from './palette.js';
import './texts.js';
import { installTutorial } from './tutorial.js';

installKeyboard();
installMenu();
installFullscreen();
installPalette();
installTutorial();
onReady(() => markServed());
