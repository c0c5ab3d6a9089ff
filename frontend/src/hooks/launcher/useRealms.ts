import { useCallback, useState } from 'react';
import type { RemoteConfig, UserSettings } from '../../bridge/types';
import { useRealmPings } from '../useRealmPings';

/**
 * The loaded configuration, with its realms' pings, and the rule that keeps
 * the page's selection on a realm the list has.
 */
export function useRealms(updateSettings: (change: (current: UserSettings) => UserSettings) => void) {
  const [config, setConfig] = useState<RemoteConfig | null>(null);
  const { realmPings, refreshRealmPings } = useRealmPings(config?.realms);

  // A selection that the loaded list lacks shows as nothing chosen while PLAY
  // would send its stale id, so the first listed realm takes its place, the way
  // choosing it in the list would.
  const takeConfig = useCallback(
    (loaded: RemoteConfig) => {
      setConfig(loaded);
      const realms = loaded.realms ?? [];
      if (realms.length === 0) return;
      updateSettings((s) =>
        realms.some((r) => r.id === s.selected_realm) ? s : { ...s, selected_realm: realms[0].id },
      );
    },
    [updateSettings],
  );

  return { config, takeConfig, realmPings, refreshRealmPings };
}
