// The dialog plugin's page interface. It joins the native global only when the
// framework has injected one, and sends "plugin:dialog|<command>" through it.
(() => {
  const native = window.__QV_NATIVE__;
  if (!native) return;
  native.dialog = Object.freeze({
    invoke: (command, args = {}) => native.invoke(`plugin:dialog|${command}`, args),
  });
})();
