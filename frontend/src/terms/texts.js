// The gate's messages and the About box's texts (the gate's labels are the page's own).
import { registerTexts } from '../core/i18n.js';

registerTexts('terms', {
  fr: {
    eula_loading: 'Chargement du contrat…',
    eula_unreadable: "Le texte du contrat n'a pas pu être chargé ({error}). Il ne peut pas être accepté sans avoir été lu : fermez le programme et relancez-le.",
    eula_exit_failed: "Le programme n'a pas pu se fermer : {error}",
    ab_title: 'À propos & mentions légales',
    ab_version: 'Version {version}',
    ab_accepted: 'Contrat de licence {version} accepté le {date}.',
    ab_docs: 'Documents',
    ab_eula: 'Contrat de licence utilisateur final (EULA)',
    ab_cgv: 'Conditions générales de vente',
    ab_privacy: 'Politique de confidentialité',
    ab_credits: 'Crédits et non-affiliation',
    ab_notice: 'Mentions légales',
    ab_licences: 'Licences des composants tiers',
    ab_close: 'Fermer',
  },
  en: {
    eula_loading: 'Loading the agreement…',
    eula_unreadable: 'The agreement could not be loaded ({error}). It cannot be accepted unread: close the program and start it again.',
    eula_exit_failed: 'The program could not close: {error}',
    ab_title: 'About & legal notices',
    ab_version: 'Version {version}',
    ab_accepted: 'Licence agreement {version} accepted on {date}.',
    ab_docs: 'Documents',
    ab_eula: 'End-User License Agreement (EULA)',
    ab_cgv: 'Terms and Conditions of Sale',
    ab_privacy: 'Privacy Policy',
    ab_credits: 'Credits and non-affiliation',
    ab_notice: 'Legal notice',
    ab_licences: 'Third-party component licences',
    ab_close: 'Close',
  },
});
