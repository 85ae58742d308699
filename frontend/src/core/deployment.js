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
