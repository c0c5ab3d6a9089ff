import { useState } from 'react';
import type { RemoteConfig } from '../../bridge/types';
import { shownRealm } from '../../format/realmText';
import { useRealmPings } from '../useRealmPings';

/**
 * The loaded configuration, with its realms' pings, and the realm the window
 * shows and PLAY starts for the player's choice.
 */
export function useRealms(chosenRealm: string) {
  const [config, setConfig] = useState<RemoteConfig | null>(null);
  const { realmPings, refreshRealmPings } = useRealmPings(config?.realms);

  // A choice the loaded list lacks gives way to its first realm on the window
  // and for PLAY only: the list may be the launcher's built-in one, or a
  // community's for a while, and the player's choice must survive a save.
  const selectedRealm = shownRealm(config?.realms ?? [], chosenRealm)?.id ?? chosenRealm;

  return { config, takeConfig: setConfig, selectedRealm, realmPings, refreshRealmPings };
}
