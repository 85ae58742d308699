// Listeners take a callback, kept in the page: the channel registers the event with the
// native side, which then delivers it here. emit reaches every window listening to the
// event, emitTo only the window of that label; the native side adds who sent it.
(member, { native, invoke }) => {
  member.listen = (event, callback) => native.listen(event, callback);
  member.once = (event, callback) => {
    let unlisten = null;
    let done = false;
    const pending = native.listen(event, (message) => {
      if (done) return;
      done = true;
      if (unlisten) unlisten();
      callback(message);
    });
    return pending.then((stop) => {
      unlisten = stop;
      if (done) stop();
      return stop;
    });
  };
  member.emit = (event, payload = null) => invoke('emit', { event, payload });
  member.emitTo = (target, event, payload = null) => invoke('emit_to', { target, event, payload });
}
