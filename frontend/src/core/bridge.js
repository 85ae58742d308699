// The one module that talks to the native side, through the global that the
// application injects: window.__QV_NATIVE__ = { invoke(name, args), listen(event, callback) }.
//
// Each of the twenty commands is wrapped once, in `commands` (camelCase names,
// arguments in the command's order, always texts), and each answer is checked
// against what the command is known to answer:
//   - a text answer stays text; a JSON answer stays a value;
//   - a load of a data file gives its text, or null when there is no file yet
//     (the native side answers "" then);
//   - a save, the JSON save dialog and the window capture answer true once the
//     file is written, and nothing else counts as success;
//   - a failure rejects with an Error whose message is the native side's text
//     ("Annulé" when the user closed a file dialog: see isCancelled).
// Plugin commands go through `plugin(name, command, args)`, sent as
// "plugin:<name>|<command>"; native events through `listen(event, callback)`.
// Without the native host (the page opened in a plain browser) every command
// rejects with a French explanation and listen() gives a listener that never
// fires; nothing throws while the page loads.
import { describeError, reportProblem } from './problems.js';

export const NATIVE_MISSING = "Fonction indisponible : la page n'est pas ouverte dans l'application Qiro Vantor.";

// The text every file dialog command fails with when the user closed the dialog.
export const CANCELLED = 'Annulé';

// [command, argument keys in order, answer kind]. Answer kinds:
//   text   a JSON string, handed on as text
//   file   a data file's text; "" means no file and becomes null
//   done   true once the file is written (saves, the JSON save dialog, the capture)
//   none   null (the command has no result)
//   texts  an array of texts
//   list   an array of JSON values
//   value  any JSON value, handed on as it came
export const COMMAND_TABLE = Object.freeze([
  ['app_version', [], 'text'],
  ['startup_warnings', [], 'texts'],
  ['load_demo_data', [], 'text'],
  ['load_stock', [], 'file'],
  ['save_stock', ['content'], 'done'],
  ['load_archive', [], 'file'],
  ['save_archive', ['content'], 'done'],
  ['load_live_backup', [], 'file'],
  ['save_live_backup', ['content'], 'done'],
  ['load_replay_backup', [], 'file'],
  ['save_replay_backup', ['content'], 'done'],
  ['reveal_path', ['path'], 'none'],
  ['auto_save_snapshot', ['name', 'content'], 'text'],
  ['read_snapshot', [], 'value'],
  ['open_json_file', [], 'value'],
  ['open_json_files', [], 'list'],
  ['save_json_file', ['content', 'defaultName'], 'done'],
  ['capture_window', [], 'done'],
  ['fetch_url', ['url'], 'text'],
  ['import_champ_pdf', [], 'text'],
]);

export class NativeError extends Error {
  constructor(command, message) {
    super(message);
    this.name = 'NativeError';
    this.command = command;
  }
}

function nativeHost() {
  const host = globalThis.__QV_NATIVE__;
  return host && typeof host.invoke === 'function' ? host : null;
}

export function isNativeAvailable() {
  return nativeHost() !== null;
}

// Sends one call; resolves with the raw answer, rejects with a NativeError.
function send(name, args) {
  const host = nativeHost();
  if (!host) return Promise.reject(new NativeError(name, NATIVE_MISSING));
  let pending;
  try {
    pending = Promise.resolve(host.invoke(name, args));
  } catch (error) {
    return Promise.reject(new NativeError(name, describeError(error)));
  }
  return pending.catch((error) => {
    throw new NativeError(name, describeError(error));
  });
}

function unexpected(name, answer) {
  return new NativeError(name, `Réponse inattendue du programme pour ${name} : ${describeError(answer)}`);
}

// Whether a rejection is the user closing a file dialog, which the page passes over
// in silence.
export function isCancelled(error) {
  return error instanceof NativeError && error.message === CANCELLED;
}

const ANSWER_CHECKS = {
  text: (answer) => typeof answer === 'string',
  file: (answer) => typeof answer === 'string',
  done: (answer) => answer === true,
  none: (answer) => answer === null,
  texts: (answer) => Array.isArray(answer) && answer.every((item) => typeof item === 'string'),
  list: (answer) => Array.isArray(answer),
  value: () => true,
};

function shapeAnswer(name, kind, answer) {
  if (!ANSWER_CHECKS[kind](answer)) throw unexpected(name, answer);
  if (kind === 'file') return answer === '' ? null : answer;
  return answer;
}

function camelCase(name) {
  return name.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
}

function wrap([name, keys, kind]) {
  return (...values) => {
    const args = {};
    for (const [index, key] of keys.entries()) {
      const value = values[index];
      if (typeof value !== 'string') {
        return Promise.reject(new NativeError(name, `Argument ${key} de ${name} : un texte est attendu`));
      }
      args[key] = value;
    }
    return send(name, args).then((answer) => shapeAnswer(name, kind, answer));
  };
}

export const commands = Object.freeze(Object.fromEntries(COMMAND_TABLE.map((row) => [camelCase(row[0]), wrap(row)])));

const PLUGIN_PART = /^[a-z][a-z0-9_-]*$/;

// Calls a plugin command ("dialog", "open" -> "plugin:dialog|open"); the answer
// is handed on as it came.
export function plugin(pluginName, command, args = {}) {
  if (!PLUGIN_PART.test(pluginName) || !PLUGIN_PART.test(command)) {
    return Promise.reject(new NativeError(`plugin:${pluginName}|${command}`, 'Commande de module invalide'));
  }
  return send(`plugin:${pluginName}|${command}`, args);
}

// Listens to an event; callback(payload, eventName, source), where source is
// {window, origin} of the page that emitted it (as the native side states it), or
// null for the native side's own events. Resolves with an unlisten function
// (calling it twice is harmless).
export async function listen(eventName, callback) {
  const host = globalThis.__QV_NATIVE__;
  if (!host || typeof host.listen !== 'function') return () => {};
  const deliver = (message) => {
    try {
      callback(message?.payload, message?.event ?? eventName, message?.source ?? null);
    } catch (error) {
      reportProblem('bridge', `Événement ${eventName} : ${describeError(error)}`, { loud: true });
    }
  };
  let unlisten;
  try {
    unlisten = await host.listen(eventName, deliver);
  } catch (error) {
    throw new NativeError(eventName, describeError(error));
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    if (typeof unlisten === 'function') unlisten();
  };
}
