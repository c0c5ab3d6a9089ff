import { useCallback, useEffect, useState } from 'react';
import type { Realm, RealmPings } from '../bridge/types';
import { backendService } from '../services/backendService';

export const REALM_PING_INTERVAL_MS = 30_000;

/**
 * Keeps the latency of each realm fresh. Each new list (by identity) is
 * measured at once and then on a fresh 30-second timer, so callers should
 * pass the loaded configuration's own array rather than a copy per render.
 */
export function useRealmPings(realms: Realm[] | null | undefined) {
  const [realmPings, setRealmPings] = useState<RealmPings>({});

  const refreshRealmPings = useCallback(async () => {
    if (!realms || realms.length === 0) return;
    try {
      const pings = await backendService.getRealmsPings(realms);
      if (pings) setRealmPings(pings);
    } catch (error) {
      console.error('[useRealmPings] Failed to refresh realm pings:', error);
    }
  }, [realms]);

  useEffect(() => {
    if (!realms || realms.length === 0) return;
    void refreshRealmPings();
    const timer = setInterval(() => void refreshRealmPings(), REALM_PING_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [realms, refreshRealmPings]);

  return { realmPings, refreshRealmPings };
}
