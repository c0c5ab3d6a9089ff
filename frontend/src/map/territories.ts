import { normalizeDomain } from '../services/backendService';

export const REMOTE_TERRITORIES_PATH = '/launcher/territories.json';
export const LOCAL_TERRITORIES_PATH = '/territories.json';
export const TERRITORIES_TIMEOUT_MS = 3500;
export const DEFAULT_MAP_IMAGE = '/map3.png';

export interface Territory {
  id: string;
  name?: string;
  clan?: string;
  color?: string;
  logo?: string;
  top_pct?: number;
  left_pct?: number;
  size?: number;
}

export interface TerritoriesDocument {
  map_image?: string;
  default_territories?: Territory[];
  realms?: Record<string, Territory[]>;
}

/** Defaults with each one's first override laid over it; overrides without a default are dropped. */
export function mergeTerritories(defaults: Territory[] = [], overrides?: Territory[]): Territory[] {
  if (!overrides || overrides.length === 0) return defaults;
  return defaults.map((territory) => {
    const override = overrides.find((o) => o.id === territory.id);
    return override ? { ...territory, ...override } : territory;
  });
}

const ABSOLUTE = /^(https?:\/\/|data:)/i;

/** An address from the document, made absolute against the domain it came from. */
export function resolveAddress(address: string | undefined, base: string): string {
  if (!address) return '';
  if (ABSOLUTE.test(address) || !base) return address;
  try {
    return new URL(address, normalizeDomain(base)).href;
  } catch (error) {
    console.warn(`[TacticalMap] Could not resolve ${address} against ${base}:`, error);
    return address;
  }
}

/** What a document shows for a realm: its picture and territories, addresses resolved. */
export function territoriesFor(document: TerritoriesDocument, realmId: string, base: string) {
  const overrides = document.realms?.[realmId];
  return {
    mapImage: resolveAddress(document.map_image ?? DEFAULT_MAP_IMAGE, base),
    territories: mergeTerritories(document.default_territories ?? [], overrides).map((t) => ({
      ...t,
      logo: resolveAddress(t.logo, base),
    })),
  };
}
