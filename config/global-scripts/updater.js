// The updater plugin's page interface. It joins the native global only when the
// framework has injected one, and sends "plugin:updater|<command>" through it.
(() => {
  const native = window.__QV_NATIVE__;
  if (!native) return;
  native.updater = Object.freeze({
    invoke: (command, args = {}) => native.invoke(`plugin:updater|${command}`, args),
  });
})();
