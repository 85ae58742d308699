// The maker's server: one HTTPS origin, also reached over secure WebSocket, serving
// the update manifest, the rider space, the weather relay and team mode. Its host is
// the build's deployment setting, the same one the content-security policy admits
// and the updater reads. docs/maker_server.md is the contract; this module holds
// what every feature that talks to it shares: the origin, the credentials (secret
// settings: never exported, in a profile, a report, the console or an address) and
// one request helper that sends them in a header and reads the answer as data.
import { MAKER_ORIGIN, MAKER_SOCKET_ORIGIN } from './deployment.js';
import { defineSetting, validators } from './settings.js';

// The credential of the team's workstations for team mode, and the team manager's
// for the rider space; both are given to the user by the maker.
const credential = { default: '', kind: 'secret', validate: validators.text(512) };
export const teamCredential = defineSetting('teamCredential', credential);
export const riderSpaceCredential = defineSetting('riderSpaceCredential', credential);

export const MAKER_TIMEOUT_MS = 15000;

export class MakerError extends Error {
  constructor(message, status = 0) {
    super(message);
    this.name = 'MakerError';
    this.status = status;
  }
}

// An address on the maker's server; path must begin with "/".
export function makerUrl(path, origin = MAKER_ORIGIN) {
  if (typeof path !== 'string' || !path.startsWith('/') || path.startsWith('//')) {
    throw new MakerError(`Adresse du serveur refusée : ${String(path)}`);
  }
  return origin + path;
}

export function makerSocketUrl(path, origin = MAKER_SOCKET_ORIGIN) {
  return makerUrl(path, origin);
}

const STATUS_TEXTS = {
  401: 'Identifiant refusé par le serveur Marlune',
  403: 'Accès refusé par le serveur Marlune',
  404: 'Service introuvable sur le serveur Marlune',
  429: 'Serveur Marlune saturé, réessaie dans un moment',
};

// Sends one request and gives the JSON answer (null for an empty one). The credential
// travels in the Authorization header, never in the address. Failures reject with a
// MakerError in French; a text the server sends is data, for textContent only.
export async function makerRequest(path, {
  method = 'GET', body, credential: token = '', origin = MAKER_ORIGIN, fetchImpl = globalThis.fetch,
  timeoutMs = MAKER_TIMEOUT_MS,
} = {}) {
  const headers = { accept: 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  if (body !== undefined) headers['content-type'] = 'application/json';
  let response;
  try {
    response = await fetchImpl(makerUrl(path, origin), {
      method, headers, body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs), credentials: 'omit', redirect: 'error',
    });
  } catch (error) {
    if (error instanceof MakerError) throw error;
    throw new MakerError(error?.name === 'TimeoutError'
      ? 'Serveur Marlune injoignable (délai dépassé)' : 'Serveur Marlune injoignable');
  }
  const text = await response.text();
  if (!response.ok) {
    let detail = '';
    try {
      detail = String(JSON.parse(text)?.error ?? '');
    } catch {
      detail = '';
    }
    throw new MakerError(STATUS_TEXTS[response.status] ?? `Serveur Marlune : erreur ${response.status}${detail ? ` (${detail})` : ''}`, response.status);
  }
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    throw new MakerError('Réponse illisible du serveur Marlune', response.status);
  }
}
