// The texts the national series' live sources write at run time.
import { registerTexts } from '../core/i18n.js';

const BOTH = {
  nat_badge_fsbk: 'FSBK',
  nat_badge_promosport: 'Promosport',
};

export const NATIONAL_TEXTS = {
  fr: {
    ...BOTH,
    nat_unavailable: 'Classement en direct indisponible',
    nat_unavailable_text: '{error}. Nouvel essai dans 10 s environ ; ce qui est affiché reste.',
    nat_save_failed: 'Séance terminée non enregistrée',
    nat_save_failed_text: '{error}. Elle reste en mémoire et sera enregistrée dès que possible.',
    nat_saved_late: 'Séance enregistrée',
    nat_saved_late_text: '{name}',
    nat_resume: 'Direct {series} · {name}',
  },
  en: {
    ...BOTH,
    nat_unavailable: 'Live standings unavailable',
    nat_unavailable_text: '{error}. Trying again in about 10 s; what is shown stays.',
    nat_save_failed: 'Ended session not saved',
    nat_save_failed_text: '{error}. It stays in memory and will be saved as soon as possible.',
    nat_saved_late: 'Session saved',
    nat_saved_late_text: '{name}',
    nat_resume: 'Live {series} · {name}',
  },
};

registerTexts('national', NATIONAL_TEXTS);
