// The fs plugin's page interface. It joins the native global only when the
// framework has injected one, and sends "plugin:fs|<command>" through it.
(() => {
  const native = window.__QV_NATIVE__;
  if (!native) return;
  native.fs = Object.freeze({
    invoke: (command, args = {}) => native.invoke(`plugin:fs|${command}`, args),
  });
})();
