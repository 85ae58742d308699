// One request to the championship's timing API (docs/timing_api.md): the key in its
// header, never in the address (addresses reach error texts and the problem report);
// no cookies, no redirects followed. Failures reject with a TimingError whose kind the
// live source acts on:
//   key       no key, a key a header cannot carry, or a key the API refuses (401, 403)
//   http      another status
//   network   the API cannot be reached
//   timeout   the request's time limit ran out (the caller aborts with a TimingTimeout)
//   aborted   the caller withdrew the request (Stop, another session)
//   answer    the answer is not JSON
import { KEY_HEADER, keyProblem } from '../logic/timing_api.js';

export class TimingError extends Error {
  constructor(message, kind, status = 0) {
    super(message);
    this.name = 'TimingError';
    this.kind = kind;
    this.status = status;
  }
}

// The reason a caller aborts with when the time limit runs out.
export class TimingTimeout extends Error {
  constructor() {
    super('Délai dépassé');
    this.name = 'TimingTimeout';
  }
}

const STATUS_TEXTS = {
  401: 'Clé API refusée par le chronométrage (401) : vérifie-la dans Paramètres.',
  403: 'Clé API sans accès à cet évènement (403) : elle vaut peut-être pour un autre évènement ou une autre saison.',
  404: 'Introuvable sur le chronométrage (404)',
  429: 'Chronométrage saturé (429), nouvel essai au prochain rafraîchissement',
};

export const KEY_TEXTS = {
  missing: 'Aucune clé API enregistrée : renseigne-la dans Paramètres.',
  unsendable: 'Clé API inutilisable : une seule ligne de caractères imprimables (lettres, chiffres, signes), sans accents.',
};

function withdrawn(signal) {
  if (!signal?.aborted) return null;
  return signal.reason instanceof TimingTimeout
    ? new TimingError('Chronométrage trop lent : délai de réponse dépassé', 'timeout')
    : new TimingError('Requête annulée', 'aborted');
}

// key: () => the stored key. Gives request(path, {signal}) -> the answer's JSON value.
export function createTimingClient({ origin, key, fetchImpl = (...args) => globalThis.fetch(...args) }) {
  return async function request(path, { signal } = {}) {
    const apiKey = typeof key() === 'string' ? key().trim() : '';
    const problem = keyProblem(apiKey);
    if (problem) throw new TimingError(KEY_TEXTS[problem], 'key');
    let response;
    let body;
    try {
      response = await fetchImpl(origin + path, {
        method: 'GET',
        headers: { accept: 'application/json', [KEY_HEADER]: apiKey },
        credentials: 'omit', redirect: 'error', cache: 'no-store', mode: 'cors', signal,
      });
      body = await response.text();
    } catch {
      throw withdrawn(signal) ?? new TimingError('Chronométrage injoignable : vérifie le réseau', 'network');
    }
    if (!response.ok) {
      const kind = response.status === 401 || response.status === 403 ? 'key' : 'http';
      throw new TimingError(STATUS_TEXTS[response.status] ?? `Chronométrage : erreur ${response.status}`, kind, response.status);
    }
    try {
      return JSON.parse(body);
    } catch {
      throw new TimingError('Réponse illisible du chronométrage', 'answer', response.status);
    }
  };
}
