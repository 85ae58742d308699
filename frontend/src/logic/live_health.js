// The health of the live connection, judged on the answers only: how late they come
// and whether they fail. An answer that brings nothing new is a good answer (a session
// that has ended stays OK).
//   ok    the last answer came in time
//   slow  an answer is late: still awaited, or it came, after slowMs
//   err   the last request failed (time limit, network, server error, unreadable answer)
// The first failure of an outage says `lost`, the first good answer after it
// `recovered`, once each.
export const HEALTH_STATES = Object.freeze(['ok', 'slow', 'err']);
export const SLOW_AFTER_MS = 4000;

export function initialHealth() {
  return Object.freeze({ health: 'ok', outage: false });
}

// event: {type: 'waiting', ms} (a request still awaited after ms), {type: 'answered', ms},
// {type: 'failed'}. Gives {state, lost, recovered}.
export function nextHealth(state, event, slowMs = SLOW_AFTER_MS) {
  switch (event.type) {
    case 'waiting':
      if (state.health === 'ok' && event.ms >= slowMs) return { state: Object.freeze({ ...state, health: 'slow' }), lost: false, recovered: false };
      return { state, lost: false, recovered: false };
    case 'answered':
      return {
        state: Object.freeze({ health: event.ms >= slowMs ? 'slow' : 'ok', outage: false }),
        lost: false,
        recovered: state.outage,
      };
    case 'failed':
      return { state: Object.freeze({ health: 'err', outage: true }), lost: !state.outage, recovered: false };
    default:
      return { state, lost: false, recovered: false };
  }
}
