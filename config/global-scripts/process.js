// The process plugin's page interface. It joins the native global only when the
// framework has injected one, and sends "plugin:process|<command>" through it.
(() => {
  const native = window.__QV_NATIVE__;
  if (!native) return;
  native.process = Object.freeze({
    invoke: (command, args = {}) => native.invoke(`plugin:process|${command}`, args),
  });
})();
