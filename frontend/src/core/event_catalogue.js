// The championship's events and their sessions, as the timing source lists them for
// an API key. The championship's live source provides the lists; the settings dialog
// and the welcome screen read them. Until a provider is there (or while it fails)
// the lists stay on their placeholders, and nothing chosen before is lost.
//   provider: {events(apiKey) -> Promise<[{id, name}]>, sessions(apiKey, eventId) -> Promise<[{id, name}]>}
let provider = null;

export function provideEventCatalogue(next) {
  provider = next && typeof next.events === 'function' && typeof next.sessions === 'function' ? next : null;
}

export function hasEventCatalogue() {
  return provider !== null;
}

function entries(list) {
  if (!Array.isArray(list)) throw new Error('Liste inattendue du chronométrage');
  return list
    .filter((entry) => entry && (typeof entry.id === 'string' || typeof entry.id === 'number'))
    .map((entry) => ({ id: String(entry.id), name: String(entry.name ?? entry.id) }));
}

// Each gives the list, or rejects with the source's French error text.
export async function listEvents(apiKey) {
  if (!provider) throw new Error('Liste des évènements indisponible');
  return entries(await provider.events(apiKey));
}

export async function listSessions(apiKey, eventId) {
  if (!provider) throw new Error('Liste des sessions indisponible');
  return entries(await provider.sessions(apiKey, eventId));
}
