// The one version the documentation names: the site's name, its page titles and the
// manuals' footers come from here. The package's version is the program's (app_version
// answers it); a test holds the two together.
export const HELP_VERSION = '4.1.0';
export const HELP_SITE_NAME = `Qiro Vantor ${HELP_VERSION} — Documentation`;
