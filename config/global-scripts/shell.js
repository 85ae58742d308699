// The shell plugin's page interface. It joins the native global only when the
// framework has injected one, and sends "plugin:shell|<command>" through it.
(() => {
  const native = window.__QV_NATIVE__;
  if (!native) return;
  native.shell = Object.freeze({
    invoke: (command, args = {}) => native.invoke(`plugin:shell|${command}`, args),
  });
})();
