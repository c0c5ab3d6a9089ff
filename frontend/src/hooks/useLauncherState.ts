import { useCallback } from 'react';
import type { GameVersionStatus, UserSettings } from '../bridge/types';
import { backendService, normalizeDomain, VERSION_NOT_PROVIDED } from '../services/backendService';
import { LOG } from './launcher/log';
import { useLauncherUpdate } from './launcher/useLauncherUpdate';
import { usePageSettings } from './launcher/usePageSettings';
import { usePatchProgress } from './launcher/usePatchProgress';
import { useRealmDialog } from './launcher/useRealmDialog';
import { useRealms } from './launcher/useRealms';
import { useStartUp } from './launcher/useStartUp';
import { idleProgress } from './launcher/usePatchProgress';
import { handleClose, handleMinimize, handleOpenLink, showRefusal, startPatching } from './launcher/windowActions';
import { useBackendValue } from './useBackendValue';

const noVersionStatus: GameVersionStatus | null = null;

/**
 * The page's one holder of state and behaviour: start-up, configuration
 * refresh, the launcher update prompt, the back end's events and every
 * action the screens trigger. Screens read what it gives and call it; each
 * concern lives in a hook of its own under launcher/.
 */
export function useLauncherState() {
  const settings = usePageSettings();
  const { currentSettings, updateSettings, isSettingsLoaded, takeCustomRealmsFromBackend } = settings;
  const { patchProgress, setPatchProgress } = usePatchProgress();
  const { config, takeConfig, selectedRealm, realmPings, refreshRealmPings } = useRealms(settings.settings.selected_realm);
  const checkForLauncherUpdate = useLauncherUpdate(setPatchProgress);
  const startPatchRun = useCallback(
    () => startPatching((reason) => setPatchProgress(idleProgress('error', reason, 0))),
    [setPatchProgress],
  );

  const launcherVersion = useBackendValue(async () => (await backendService.getLauncherVersion()) || null, [], {
    initial: VERSION_NOT_PROVIDED,
    onDemand: true,
    onError: (error) => console.error(`${LOG} Failed to read the launcher version:`, error),
  });

  // Asked only with the launcher behind the page: the browser has no game folder.
  const versionStatus = useBackendValue(
    async () => (backendService.isBackendAvailable ? backendService.checkGameVersion() : null),
    [],
    {
      initial: noVersionStatus,
      onDemand: true,
      onError: (error) => console.error(`${LOG} Failed to check the game version:`, error),
    },
  );
  const refreshVersionStatus = versionStatus.reload;

  const handleRefreshConfig = useCallback(
    async (domain?: string) => {
      if (!backendService.isBackendAvailable) return;
      try {
        const wanted = domain && domain.trim() ? domain : currentSettings().config_domain;
        const loaded = await backendService.fetchConfig(normalizeDomain(wanted));
        if (loaded) takeConfig(loaded);
        startPatchRun();
        void checkForLauncherUpdate();
        void refreshVersionStatus();
      } catch (error) {
        console.error('Failed to refresh config:', error);
      }
    },
    [checkForLauncherUpdate, currentSettings, refreshVersionStatus, startPatchRun, takeConfig],
  );

  const dialogs = useRealmDialog({
    currentSettings,
    updateSettings,
    takeCustomRealmsFromBackend,
    refreshConfig: handleRefreshConfig,
  });
  const { setIsSettingsOpen } = dialogs;

  useStartUp({
    readLauncherVersion: launcherVersion.reload,
    settings,
    refreshVersionStatus,
    takeConfig,
    startPatching: startPatchRun,
    checkForLauncherUpdate,
  });

  const handleSaveSettings = useCallback(
    async (record: UserSettings) => {
      if (!isSettingsLoaded()) {
        console.error(`${LOG} Settings not saved: they have not been loaded yet`);
        return;
      }
      const next = { ...record, custom_realms: currentSettings().custom_realms };
      if (next.custom_realms === undefined) delete next.custom_realms;
      updateSettings(() => next);
      if (!backendService.isBackendAvailable) return;
      try {
        // The back end keeps the settings for this run even when it cannot store them.
        const saved = await backendService.saveSettings(next);
        if (saved && !saved.done) await showRefusal(saved.text);
      } catch (error) {
        console.error(`${LOG} Failed to save settings:`, error);
      }
      await handleRefreshConfig(next.config_domain);
    },
    [currentSettings, handleRefreshConfig, isSettingsLoaded, updateSettings],
  );

  // PLAY starts the realm the window shows, which may stand in for the player's choice.
  const handleLaunchGame = useCallback(async () => {
    const realmId = selectedRealm;
    if (!backendService.isBackendAvailable) {
      window.alert(`[Demo] Launching Zentrovane client connecting to realm: ${realmId}`);
      return;
    }
    try {
      const outcome = await backendService.launchGameClient(realmId);
      if (!outcome) return;
      if (!outcome.done) {
        await showRefusal(outcome.text);
        setPatchProgress((p) => ({ ...p, status: 'error', message: outcome.text }));
      } else {
        setPatchProgress((p) => ({ ...p, message: outcome.text }));
      }
    } catch (error) {
      // A call that never answered must not look like a launch.
      console.error(`${LOG} Failed to launch the game:`, error);
      setPatchProgress((p) => ({ ...p, status: 'error', message: `Error launching game: ${String(error)}` }));
    }
  }, [selectedRealm, setPatchProgress]);

  const handleOpenSettingsModal = useCallback(() => {
    void refreshVersionStatus();
    setIsSettingsOpen(true);
  }, [refreshVersionStatus, setIsSettingsOpen]);

  const handleRemoveCustomRealm = useCallback(
    async (id: string) => {
      if (!backendService.isBackendAvailable) return;
      try {
        const removed = await backendService.removeCustomRealm(id);
        if (removed && !removed.done) {
          await showRefusal(removed.text);
          return;
        }
        if (currentSettings().selected_realm === id) updateSettings((s) => ({ ...s, selected_realm: '' }));
        await handleRefreshConfig(currentSettings().config_domain);
        await takeCustomRealmsFromBackend();
      } catch (error) {
        console.error(`${LOG} Failed to remove the custom realm:`, error);
      }
    },
    [currentSettings, handleRefreshConfig, takeCustomRealmsFromBackend, updateSettings],
  );

  return {
    launcherVersion: launcherVersion.value,
    config,
    settings: settings.settings,
    selectedRealm,
    patchProgress,
    versionStatus: versionStatus.value,
    realmPings,
    refreshRealmPings,
    isSettingsOpen: dialogs.isSettingsOpen,
    setIsSettingsOpen,
    isAddRealmModalOpen: dialogs.isAddRealmModalOpen,
    pendingCustomRealm: dialogs.pendingCustomRealm,
    isAddingRealm: dialogs.isAddingRealm,
    addRealmRefusal: dialogs.addRealmRefusal,
    settingsLoaded: settings.settingsLoaded,
    handleRefreshConfig,
    checkForLauncherUpdate,
    handleSaveSettings,
    handleBrowseDir: settings.handleBrowseDir,
    handleLaunchGame,
    handleOpenLink,
    handleMinimize,
    handleClose,
    handleOpenSettingsModal,
    handleSelectLanguage: settings.handleSelectLanguage,
    handleSelectRealm: settings.handleSelectRealm,
    handleOpenAddRealmModal: dialogs.handleOpenAddRealmModal,
    handleCloseAddRealmModal: dialogs.handleCloseAddRealmModal,
    handleConfirmAddRealm: dialogs.handleConfirmAddRealm,
    handleRemoveCustomRealm,
  };
}

export type LauncherState = ReturnType<typeof useLauncherState>;
