import { useEffect } from 'react';
import type { Realm, RealmPings } from '../bridge/types';
import { backendService } from '../services/backendService';
import { useBackendValue } from './useBackendValue';

export const REALM_PING_INTERVAL_MS = 30_000;

const noPings: RealmPings = {};

/**
 * Keeps the latency of each realm fresh. Each new list (by identity) is
 * measured at once and then on a fresh 30-second timer, so callers should
 * pass the loaded configuration's own array rather than a copy per render.
 */
export function useRealmPings(realms: Realm[] | null | undefined) {
  const measuring = !!realms && realms.length > 0;
  const pings = useBackendValue(() => backendService.getRealmsPings(realms ?? []), [realms], {
    initial: noPings,
    enabled: measuring,
    onError: (error) => console.error('[useRealmPings] Failed to refresh realm pings:', error),
  });

  const { reload } = pings;
  useEffect(() => {
    if (!measuring) return;
    const timer = setInterval(() => void reload(), REALM_PING_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [realms, measuring, reload]);

  return { realmPings: pings.value, refreshRealmPings: reload };
}
