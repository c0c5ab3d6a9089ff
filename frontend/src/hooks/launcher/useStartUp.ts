import { useEffect, useRef } from 'react';
import type { RemoteConfig } from '../../bridge/types';
import { backendService, normalizeDomain } from '../../services/backendService';
import { DEFAULT_SETTINGS } from '../../state/defaults';
import type { PageSettings } from './usePageSettings';

interface StartUpSteps {
  readLauncherVersion: () => Promise<void>;
  settings: Pick<PageSettings, 'updateSettings' | 'markSettingsLoaded'>;
  refreshVersionStatus: () => Promise<void>;
  takeConfig: (config: RemoteConfig) => void;
  startPatching: () => void;
  checkForLauncherUpdate: () => Promise<void>;
}

/** The start-up sequence: once per page load, even when StrictMode starts the component twice. */
export function useStartUp({
  readLauncherVersion,
  settings: { updateSettings, markSettingsLoaded },
  refreshVersionStatus,
  takeConfig,
  startPatching,
  checkForLauncherUpdate,
}: StartUpSteps) {
  const startedUp = useRef(false);
  useEffect(() => {
    if (startedUp.current) return;
    startedUp.current = true;
    void (async () => {
      await readLauncherVersion();
      if (!backendService.isBackendAvailable) {
        // The defaults are the settings for good here.
        markSettingsLoaded();
        takeConfig(backendService.getFallbackConfig());
        return;
      }
      try {
        const loaded = await backendService.getSettings();
        if (loaded) {
          updateSettings(() => loaded);
          markSettingsLoaded();
        }
        void refreshVersionStatus();

        const domain = normalizeDomain(loaded?.config_domain || DEFAULT_SETTINGS.config_domain);
        const remote = await backendService.fetchConfig(domain);
        if (remote) takeConfig(remote);

        startPatching();
        void checkForLauncherUpdate();
      } catch (error) {
        console.error('Failed to init launcher backend:', error);
      }
    })();
  }, [
    checkForLauncherUpdate,
    markSettingsLoaded,
    readLauncherVersion,
    refreshVersionStatus,
    startPatching,
    takeConfig,
    updateSettings,
  ]);
}
