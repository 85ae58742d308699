// The deployment settings the page needs, fixed when the program is built: the
// maker's server (the same host the content-security policy admits for connections
// and images, and that the updater reads) and the championship's timing API. The
// build writes them in (tools/frontend/build.mjs); a bundle made without them, as
// the tests' fixture pages are, gets the example defaults.
const DEFAULTS = Object.freeze({
  makerHost: 'vantor.marlune.example',
  timingApiHost: 'timing-api.ewc.example',
  supportAddress: 'support@vantor.marlune.example',
});

/* global __QV_DEPLOYMENT__ */
const built = typeof __QV_DEPLOYMENT__ === 'object' && __QV_DEPLOYMENT__ !== null ? __QV_DEPLOYMENT__ : {};

export const deployment = Object.freeze({ ...DEFAULTS, ...built });

export const MAKER_ORIGIN = `https://${deployment.makerHost}`;
export const MAKER_SOCKET_ORIGIN = `wss://${deployment.makerHost}`;
export const TIMING_API_ORIGIN = `https://${deployment.timingApiHost}`;
export const SUPPORT_ADDRESS = deployment.supportAddress;
