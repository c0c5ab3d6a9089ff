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

const TEXT_KEYS = ['name', 'clan', 'color', 'logo'] as const;
const NUMBER_KEYS = ['top_pct', 'left_pct', 'size'] as const;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function readTerritory(value: unknown, where: string): Territory {
  if (!isObject(value)) throw new TypeError(`${where} is not an object`);
  if (typeof value.id !== 'string') throw new TypeError(`${where}.id is not text`);
  const territory: Territory = { id: value.id };
  for (const key of TEXT_KEYS) {
    const field = value[key];
    if (field === undefined || field === null) continue;
    if (typeof field !== 'string') throw new TypeError(`${where}.${key} is not text`);
    territory[key] = field;
  }
  for (const key of NUMBER_KEYS) {
    const field = value[key];
    if (field === undefined || field === null) continue;
    if (typeof field !== 'number' || !Number.isFinite(field)) throw new TypeError(`${where}.${key} is not a number`);
    territory[key] = field;
  }
  return territory;
}

function readTerritoryList(value: unknown, where: string): Territory[] | undefined {
  if (value === undefined || value === null) return undefined;
  if (!Array.isArray(value)) throw new TypeError(`${where} is not a list`);
  return value.map((entry, index) => readTerritory(entry, `${where}[${index}]`));
}

/**
 * The document as the map uses it, or a TypeError naming the first part of
 * the wrong shape; a member that is null counts as absent.
 */
export function readTerritoriesDocument(value: unknown): TerritoriesDocument {
  if (!isObject(value)) throw new TypeError('the territories document is not an object');
  const document: TerritoriesDocument = {};
  if (value.map_image !== undefined && value.map_image !== null) {
    if (typeof value.map_image !== 'string') throw new TypeError('map_image is not text');
    document.map_image = value.map_image;
  }
  document.default_territories = readTerritoryList(value.default_territories, 'default_territories');
  if (value.realms !== undefined && value.realms !== null) {
    if (!isObject(value.realms)) throw new TypeError('realms is not an object');
    // Realm ids come from the community: none may reach the members every object has.
    document.realms = Object.create(null) as Record<string, Territory[]>;
    for (const [id, list] of Object.entries(value.realms)) {
      const read = readTerritoryList(list, `realms.${id}`);
      if (read) document.realms[id] = read;
    }
  }
  return document;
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
  const realms = document.realms;
  const overrides = realms && Object.prototype.hasOwnProperty.call(realms, realmId) ? realms[realmId] : undefined;
  return {
    mapImage: resolveAddress(document.map_image ?? DEFAULT_MAP_IMAGE, base),
    territories: mergeTerritories(document.default_territories ?? [], overrides).map((t) => ({
      ...t,
      logo: resolveAddress(t.logo, base),
    })),
  };
}
