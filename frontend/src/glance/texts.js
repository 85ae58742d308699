// The texts of Glance: its bar's labels (the page's own French texts) and the cards' unit.
import { registerTexts } from '../core/i18n.js';

registerTexts('glance', {
  fr: {
    gl_elapsed: 'Écoulé',
    gl_remaining: 'Restant',
    gl_leader: 'Tour leader',
    gl_hint: 'G ou Esc pour fermer',
    gl_tv: '📺 Mode TV',
    gl_close: '✕ Fermer',
    gl_laps_unit: 'trs',
  },
  en: {
    gl_elapsed: 'Elapsed',
    gl_remaining: 'Remaining',
    gl_leader: 'Leader lap',
    gl_hint: 'G or Esc to close',
    gl_tv: '📺 TV mode',
    gl_close: '✕ Close',
    gl_laps_unit: 'laps',
  },
});
