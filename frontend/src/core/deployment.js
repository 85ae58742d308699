// The deployment settings the page needs, fixed when the program is built: the
// maker's server (the same host the content-security policy admits for connections
// and images, and that the updater reads), the championship's timing API and the two
// national series' live-timing sites (reached through the native fetch, which admits
// exactly those two hosts). The
// build writes them in (tools/frontend/build.mjs); a bundle made without them, as
// the tests' fixture pages are, gets the example defaults.
const DEFAULTS = Object.freeze({
  makerHost: 'vantor.marlune.example',
  timingApiHost: 'timing-api.ewc.example',
  fsbkHost: 'live.fsbk.example',
  promosportHost: 'live.promosport.example',
  supportAddress: 'support@vantor.marlune.example',
  // Whether the build carries a key to verify update packages with; without one the
  // program offers no update.
  updates: false,
  // Whether the build names a maker's server of its own: the example host above is none.
  makerConfigured: false,
});

/* global __QV_DEPLOYMENT__ */
const built = typeof __QV_DEPLOYMENT__ === 'object' && __QV_DEPLOYMENT__ !== null ? __QV_DEPLOYMENT__ : {};

export const deployment = Object.freeze({ ...DEFAULTS, ...built });

export const MAKER_ORIGIN = `https://${deployment.makerHost}`;
export const MAKER_SOCKET_ORIGIN = `wss://${deployment.makerHost}`;
export const TIMING_API_ORIGIN = `https://${deployment.timingApiHost}`;
export const NATIONAL_ORIGINS = Object.freeze({
  fsbk: `https://${deployment.fsbkHost}`,
  promosport: `https://${deployment.promosportHost}`,
});
export const SUPPORT_ADDRESS = deployment.supportAddress;
export const UPDATES_ENABLED = deployment.updates === true;
export const MAKER_CONFIGURED = deployment.makerConfigured === true;
