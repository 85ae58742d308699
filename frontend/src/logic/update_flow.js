// The pure parts of the update flow: the progress line from the updater's events,
// and which release notes the running build shows.

// The kept notes of a pending update: {version, notes}, texts of bounded length.
export function validPendingNotes(value) {
  if (value === null) return null;
  if (typeof value !== 'object' || Array.isArray(value)) return undefined;
  const { version, notes } = value;
  if (typeof version !== 'string' || version.length > 64 || typeof notes !== 'string' || notes.length > 20000) return undefined;
  return { version, notes };
}

// The notes to show when `running` starts: those kept for this very version, once
// (the version seen last is another).
export function releaseNotesToShow(pending, lastSeen, running) {
  if (!pending || pending.version !== running || lastSeen === running) return null;
  return { version: pending.version, notes: pending.notes };
}

function megabytes(bytes) {
  return (bytes / (1024 * 1024)).toFixed(1);
}

// Follows the download's events; take(event) gives the line to show, or '' when
// nothing changed enough to be worth telling (at most one line per 10 %, or per 5 MB
// when the size is unknown).
export function progressTracker() {
  let total = null;
  let received = 0;
  let told = -1;
  return {
    received: () => received,
    take(event) {
      const kind = event?.event;
      if (kind === 'Started') {
        const length = event?.data?.contentLength;
        total = Number.isFinite(length) && length > 0 ? length : null;
        return '';
      }
      if (kind === 'Progress') {
        const piece = event?.data?.chunkLength;
        if (Number.isFinite(piece) && piece > 0) received += piece;
        const step = total ? Math.floor((received / total) * 10) : Math.floor(received / (5 * 1024 * 1024));
        if (step === told) return '';
        told = step;
        return total ? `${Math.min(100, Math.round((received / total) * 100))} % (${megabytes(received)} / ${megabytes(total)} Mo)` : `${megabytes(received)} Mo`;
      }
      if (kind === 'Finished') return `${megabytes(received)} Mo`;
      return '';
    },
  };
}
