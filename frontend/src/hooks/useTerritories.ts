import { useCallback, useEffect, useState } from 'react';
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

/**
 * The city map and the clans' territories on it for the selected realm.
 * A domain of null means the settings are not known yet: nothing is asked
 * for until they are, and the loading look stays.
 */
export function useTerritories(configDomain: string | null, selectedRealm: string) {
  const [territories, setTerritories] = useState<Territory[]>([]);
  const [mapImage, setMapImage] = useState(DEFAULT_MAP_IMAGE);
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);

  const load = useCallback(
    async (setFlag: (on: boolean) => void) => {
      if (configDomain === null) return;
      setFlag(true);
      try {
        const found = await loadDocument(configDomain.trim());
        if (found) {
          const shown = territoriesFor(found.document, selectedRealm, found.base);
          setMapImage(shown.mapImage);
          setTerritories(shown.territories);
        }
      } catch (error) {
        console.warn(`${LOG} Failed to show the territories:`, error);
      } finally {
        // Whatever happened, the overlay must not stay up.
        setLoading(false);
        setRefreshing(false);
      }
    },
    [configDomain, selectedRealm],
  );

  useEffect(() => {
    void load(setLoading);
  }, [load]);

  const refreshData = useCallback(() => load(setRefreshing), [load]);

  return { territories, mapImage, loading, refreshing, refreshData };
}
