import type { Realm } from '../bridge/types';

export const DEFAULT_PORT = 28000;
export const DEFAULT_REGION = '--';

/** Region codes offered for a custom realm, in drop-down order. */
export const REGIONS: readonly { code: string; label: string }[] = [
  { code: '--', label: '-- Custom' },
  { code: 'US-East', label: 'US East (North America)' },
  { code: 'US-West', label: 'US West (North America)' },
  { code: 'EU', label: 'EU (Europe)' },
  { code: 'SA', label: 'SA (South America / BR)' },
  { code: 'RU', label: 'RU (Russia & CIS)' },
  { code: 'ASIA-East', label: 'Asia East (JP / KR / CN)' },
  { code: 'ASIA-SE', label: 'Asia Southeast (SEA)' },
  { code: 'OCE', label: 'OCE (Oceania)' },
  { code: 'Local', label: 'Localhost / LAN' },
];

export interface RealmForm {
  name: string;
  host: string;
  port: number;
  region: string;
  description: string;
}

export const EMPTY_REALM_FORM: RealmForm = {
  name: '',
  host: '',
  port: DEFAULT_PORT,
  region: DEFAULT_REGION,
  description: '',
};

export interface RealmFill {
  form: RealmForm;
  /** Name of the listed custom realm at the same address, which a submit replaces, or null. */
  duplicateOf: string | null;
}

/**
 * The form for a pre-filled realm (or an empty one) and the listed realm it
 * would update. Only a custom realm is updated by a submit; a community realm
 * at the same address stays and the submit adds a custom one beside it.
 */
export function fillRealmForm(pending: Realm | null, listed: Realm[]): RealmFill {
  if (!pending) return { form: EMPTY_REALM_FORM, duplicateOf: null };
  const form: RealmForm = {
    name: pending.name || '',
    host: pending.host || '',
    port: pending.port || DEFAULT_PORT,
    region: pending.region || DEFAULT_REGION,
    description: pending.description || '',
  };
  const host = form.host.toLowerCase();
  const match = host
    ? listed.find((r) => r.is_custom && (r.host ?? '').toLowerCase() === host && r.port === form.port)
    : undefined;
  return { form, duplicateOf: match ? match.name : null };
}

/** The same id the back end gives a custom realm that comes without one. */
export function customRealmId(host: string, port: number): string {
  return `custom-${host.replace(/[.:]/g, '-')}-${port}`;
}

/** The realm a submitted form stands for, or null when it names no host. */
export function buildRealm(form: RealmForm, pending: Realm | null): Realm | null {
  const host = form.host.trim();
  if (!host) return null;
  const port = form.port || DEFAULT_PORT;
  const name = form.name.trim();
  // A link's id names its address; once the player changed that address the
  // old id would let a later add of the link's address replace this realm.
  const sameAddress = (pending?.host ?? '').trim() === host && (pending?.port || DEFAULT_PORT) === port;
  return {
    id: pending?.id && sameAddress ? pending.id : customRealmId(host, port),
    name: name || `Realm ${host}:${port}`,
    host,
    port,
    status: 'online',
    region: form.region.trim() || DEFAULT_REGION,
    description: form.description.trim(),
    is_custom: true,
  };
}
