// The texts the layout writes into the workspaces.
import { registerTexts } from '../core/i18n.js';

export const LAYOUT_TEXTS = {
  fr: {
    space_dash_pending: 'Le tableau de bord libre (widgets déplaçables) n’est pas encore disponible dans cette version de Qiro Vantor. Le classement et les analyses sont dans l’espace Course.',
  },
  en: {
    space_dash_pending: 'The free dashboard (movable widgets) is not available yet in this version of Qiro Vantor. The standings and the analysis are in the Race workspace.',
  },
};

registerTexts('layout', LAYOUT_TEXTS);
