// How the stock reaches its file. Nothing is saved before the load has answered, and
// nothing after a failed load until the user chose to start empty or to import: an
// empty stock must never be written over a file that could not be read. Saves are
// coalesced: one in flight, and of the changes made meanwhile only the latest is sent
// when it answers. A refused save stays reported until a later one succeeds.
//
// save(text): a promise that resolves once the text is written (rejects with the
// reason). onChange(status) after every change of status:
//   {phase: 'loading' | 'ready' | 'failed', saving, error}

export function createStockSaver({ save, onChange = () => {} }) {
  let phase = 'loading';
  let inFlight = null;
  let pending = null;
  let error = null;
  const waiters = [];

  const status = () => ({ phase, saving: inFlight !== null || pending !== null, error });
  const tell = () => onChange(status());

  function settleWaiters() {
    if (inFlight || pending !== null) return;
    for (const resolve of waiters.splice(0)) resolve(status());
  }

  function send() {
    if (inFlight || pending === null) return;
    const text = pending;
    pending = null;
    inFlight = Promise.resolve()
      .then(() => save(text))
      .then(() => {
        error = null;
      }, (reason) => {
        error = reason instanceof Error ? reason.message : String(reason);
      })
      .finally(() => {
        inFlight = null;
        send();
        tell();
        settleWaiters();
      });
    tell();
  }

  return {
    status,
    // The load answered: the page may edit and save from now on.
    ready() {
      phase = 'ready';
      tell();
    },
    // The load failed: nothing is saved until ready() (the user's explicit choice).
    failed(reason) {
      phase = 'failed';
      error = reason;
      tell();
    },
    canEdit: () => phase === 'ready',
    // Gives false when saving is not allowed yet (the change must not be made).
    request(text) {
      if (phase !== 'ready') return false;
      pending = text;
      send();
      return true;
    },
    // Resolves once every requested save has answered (the close hook waits on it).
    flush() {
      if (!inFlight && pending === null) return Promise.resolve(status());
      return new Promise((resolve) => waiters.push(resolve));
    },
  };
}
