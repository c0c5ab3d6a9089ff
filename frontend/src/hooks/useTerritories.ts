import {
  DEFAULT_MAP_IMAGE,
  LOCAL_TERRITORIES_PATH,
  readTerritoriesDocument,
  REMOTE_TERRITORIES_PATH,
  TERRITORIES_TIMEOUT_MS,
  territoriesFor,
  type TerritoriesDocument,
  type Territory,
} from '../map/territories';
import { normalizeDomain } from '../services/backendService';
import { useBackendValue } from './useBackendValue';

const LOG = '[TacticalMap]';

class StatusError extends Error {}

async function fetchDocument(url: string): Promise<TerritoriesDocument> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(new Error(`no answer within ${TERRITORIES_TIMEOUT_MS} ms`)), TERRITORIES_TIMEOUT_MS);
  try {
    const response = await fetch(url, { signal: abort.signal });
    if (!response.ok) throw new StatusError(`HTTP ${response.status}`);
    // A document of the wrong shape fails like unreadable JSON.
    return readTerritoriesDocument(await response.json());
  } finally {
    clearTimeout(timer);
  }
}

// The remote document first, then one on the page's own origin; a status
// other than success is a plain "not here", anything else is worth a line.
async function loadDocument(domain: string): Promise<{ document: TerritoriesDocument; base: string } | null> {
  if (domain) {
    try {
      const base = normalizeDomain(domain);
      return { document: await fetchDocument(new URL(REMOTE_TERRITORIES_PATH, base).href), base };
    } catch (error) {
      if (!(error instanceof StatusError)) console.warn(`${LOG} Remote fetch from ${domain} failed, falling back:`, error);
    }
  }
  try {
    return { document: await fetchDocument(LOCAL_TERRITORIES_PATH), base: '' };
  } catch (error) {
    if (!(error instanceof StatusError)) console.warn(`${LOG} Failed to fetch local territories.json:`, error);
  }
  return null;
}

const noMap = { territories: [] as Territory[], mapImage: DEFAULT_MAP_IMAGE };

/**
 * The city map and the clans' territories on it for the selected realm.
 * A domain of null means the settings are not known yet: nothing is asked
 * for until they are, and the loading look stays.
 */
export function useTerritories(configDomain: string | null, selectedRealm: string) {
  const map = useBackendValue(
    async () => {
      const found = await loadDocument((configDomain ?? '').trim());
      return found ? territoriesFor(found.document, selectedRealm, found.base) : null;
    },
    [configDomain, selectedRealm],
    {
      initial: noMap,
      enabled: configDomain !== null,
      onError: (error) => console.warn(`${LOG} Failed to show the territories:`, error),
    },
  );
  return {
    territories: map.value.territories,
    mapImage: map.value.mapImage,
    loading: map.loading,
    refreshing: map.refreshing,
    refreshData: map.reload,
  };
}
