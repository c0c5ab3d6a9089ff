import { useCallback, useEffect, useRef, useState } from 'react';
import type { GameVersionStatus, PatchProgress, Realm, RemoteConfig, UserSettings } from '../bridge/types';
import { backendService, normalizeDomain, VERSION_NOT_PROVIDED } from '../services/backendService';
import { DEFAULT_PROGRESS, DEFAULT_SETTINGS } from '../state/defaults';
import { TEXT } from '../text/strings';
import { useRealmPings } from './useRealmPings';

const LOG = '[useLauncherState]';
const debug = (...args: unknown[]) => console.debug(`${LOG} [DEBUG]`, ...args);

const SELF_UPDATE_FILE = 'ZVEmulatorLauncher.exe.new';

const idleProgress = (status: string, message: string, progress: number): PatchProgress => ({
  status,
  message,
  current_file: '',
  files_completed: 0,
  total_files: 0,
  bytes_downloaded: 0,
  total_bytes: 0,
  progress,
  speed_mbs: 0,
});

/**
 * The page's one holder of state and behaviour: start-up, configuration
 * refresh, the launcher update prompt, the back end's events and every
 * action the screens trigger. Screens read what it gives and call it.
 */
export function useLauncherState() {
  const [launcherVersion, setLauncherVersion] = useState(VERSION_NOT_PROVIDED);
  const [config, setConfig] = useState<RemoteConfig | null>(null);
  const [settings, setSettingsState] = useState<UserSettings>(DEFAULT_SETTINGS);
  const [patchProgress, setPatchProgress] = useState<PatchProgress>(DEFAULT_PROGRESS);
  const [versionStatus, setVersionStatus] = useState<GameVersionStatus | null>(null);
  const [isSettingsOpen, setSettingsOpenState] = useState(false);
  const [isAddRealmModalOpen, setIsAddRealmModalOpen] = useState(false);
  const [pendingCustomRealm, setPendingState] = useState<Realm | null>(null);
  // Read after the add's await, to see whether another link came meanwhile.
  const pendingRef = useRef<Realm | null>(null);
  const setPendingCustomRealm = useCallback((realm: Realm | null) => {
    pendingRef.current = realm;
    setPendingState(realm);
  }, []);
  const [isAddingRealm, setIsAddingRealm] = useState(false);
  const addingRealm = useRef(false);
  // Until the back end's settings are in, the page holds only its defaults:
  // a save then would overwrite the player's file with them.
  const [settingsLoaded, setSettingsLoaded] = useState(false);
  const settingsLoadedRef = useRef(false);
  const markSettingsLoaded = useCallback(() => {
    settingsLoadedRef.current = true;
    setSettingsLoaded(true);
  }, []);
  const { realmPings, refreshRealmPings } = useRealmPings(config?.realms);

  // A link that arrives while the settings dialog is open waits for it to
  // close, so the realm dialog never opens on top of unsaved edits.
  const settingsOpenRef = useRef(false);
  const waitingLink = useRef<Realm | null>(null);
  const offerLink = useCallback(
    (realm: Realm) => {
      if (settingsOpenRef.current) {
        waitingLink.current = realm;
        return;
      }
      setPendingCustomRealm(realm);
      setIsAddRealmModalOpen(true);
    },
    [setPendingCustomRealm],
  );
  const setIsSettingsOpen = useCallback(
    (open: boolean) => {
      settingsOpenRef.current = open;
      setSettingsOpenState(open);
      const link = waitingLink.current;
      if (!open && link) {
        waitingLink.current = null;
        offerLink(link);
      }
    },
    [offerLink],
  );

  const startedUp = useRef(false);
  const updateCheckRunning = useRef(false);

  // Actions run after awaits and must see the settings as they are then,
  // not as they were when the action was created.
  const settingsRef = useRef(settings);
  const updateSettings = useCallback((change: (current: UserSettings) => UserSettings) => {
    settingsRef.current = change(settingsRef.current);
    setSettingsState(settingsRef.current);
  }, []);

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

  const refreshVersionStatus = useCallback(async () => {
    if (!backendService.isBackendAvailable) return;
    try {
      const status = await backendService.checkGameVersion();
      if (status) setVersionStatus(status);
    } catch (error) {
      console.error(`${LOG} Failed to check the game version:`, error);
    }
  }, []);

  const startPatching = useCallback(() => {
    backendService.startPatching().catch((error) => console.error(`${LOG} Failed to start patching:`, error));
  }, []);

  const checkForLauncherUpdate = useCallback(async () => {
    if (!backendService.isBackendAvailable || updateCheckRunning.current) return;
    updateCheckRunning.current = true;
    try {
      debug('Checking for a launcher update');
      const result = await backendService.checkUpdate();
      debug('Update check answered', result);
      if (!result || !result.has_update || !result.latest_version) return;
      const latest = result.latest_version;

      setPatchProgress(idleProgress('ready', `New launcher update (v${latest}) is available.`, 100));
      const wanted = await backendService.showQuestionDialog(
        TEXT.BRAND_TITLE,
        `A new version of the ZV Emulator Launcher (v${latest}) is available!\n\nWould you like to download and install the update now?`,
      );
      debug('Player answered the update question', wanted);
      if (!wanted) return;

      setPatchProgress({
        status: 'patching',
        message: `Downloading launcher update v${latest}...`,
        current_file: SELF_UPDATE_FILE,
        files_completed: 0,
        total_files: 1,
        bytes_downloaded: 0,
        total_bytes: 0,
        progress: 50,
        speed_mbs: 0,
      });
      // A successful update ends this process before it answers, so every answer
      // is a failure; left alone, the "patching" look would keep PLAY disabled.
      let answer: string;
      try {
        answer = (await backendService.updateLauncher()) || 'Update failed: no answer from the launcher';
      } catch (error) {
        answer = `Update failed: ${error instanceof Error ? error.message : String(error)}`;
      }
      debug('Update answered', answer);
      setPatchProgress(idleProgress('error', answer, 0));
      await backendService.showMessageDialog('error', TEXT.BRAND_TITLE, answer);
    } catch (error) {
      console.error(`${LOG} [ERROR] Failed to check launcher update:`, error);
    } finally {
      updateCheckRunning.current = false;
    }
  }, []);

  const handleRefreshConfig = useCallback(
    async (domain?: string) => {
      if (!backendService.isBackendAvailable) return;
      try {
        const wanted = domain && domain.trim() ? domain : settingsRef.current.config_domain;
        const loaded = await backendService.fetchConfig(normalizeDomain(wanted));
        if (loaded) takeConfig(loaded);
        startPatching();
        void checkForLauncherUpdate();
        void refreshVersionStatus();
      } catch (error) {
        console.error('Failed to refresh config:', error);
      }
    },
    [checkForLauncherUpdate, refreshVersionStatus, startPatching, takeConfig],
  );

  // Once per page load, even when StrictMode starts the component twice.
  useEffect(() => {
    if (startedUp.current) return;
    startedUp.current = true;
    void (async () => {
      try {
        const version = await backendService.getLauncherVersion();
        if (version) setLauncherVersion(version);
      } catch (error) {
        console.error(`${LOG} Failed to read the launcher version:`, error);
      }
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

        const pending = await backendService.consumePendingDeeplink();
        if (pending) offerLink(pending);
      } catch (error) {
        console.error('Failed to init launcher backend:', error);
      }
    })();
  }, [
    checkForLauncherUpdate,
    markSettingsLoaded,
    offerLink,
    refreshVersionStatus,
    startPatching,
    takeConfig,
    updateSettings,
  ]);

  useEffect(() => {
    const offProgress = backendService.onPatchProgress((progress) => setPatchProgress(progress));
    const offDeeplink = backendService.onDeeplinkReceived(offerLink);
    return () => {
      offProgress();
      offDeeplink();
    };
  }, [offerLink]);

  // After an add or remove the back end's list is the truth; a later save
  // of the settings dialog must carry it, not the list read at start-up.
  const takeCustomRealmsFromBackend = useCallback(async () => {
    const fresh = await backendService.getSettings();
    if (fresh) updateSettings((s) => ({ ...s, custom_realms: fresh.custom_realms ?? [] }));
  }, [updateSettings]);

  const handleSaveSettings = useCallback(
    async (record: UserSettings) => {
      if (!settingsLoadedRef.current) {
        console.error(`${LOG} Settings not saved: they have not been loaded yet`);
        return;
      }
      const next = { ...record, custom_realms: settingsRef.current.custom_realms };
      if (next.custom_realms === undefined) delete next.custom_realms;
      updateSettings(() => next);
      if (!backendService.isBackendAvailable) return;
      try {
        await backendService.saveSettings(next);
      } catch (error) {
        console.error(`${LOG} Failed to save settings:`, error);
      }
      await handleRefreshConfig(next.config_domain);
    },
    [handleRefreshConfig, updateSettings],
  );

  const handleBrowseDir = useCallback(async (): Promise<string> => {
    if (!backendService.isBackendAvailable) return '';
    try {
      const folder = await backendService.selectGameDirectory();
      if (!folder) return '';
      updateSettings((s) => ({ ...s, game_directory: folder }));
      return folder;
    } catch (error) {
      console.error(`${LOG} Failed to select the game directory:`, error);
      return '';
    }
  }, [updateSettings]);

  const handleLaunchGame = useCallback(async () => {
    const realmId = settingsRef.current.selected_realm;
    if (!backendService.isBackendAvailable) {
      window.alert(`[Demo] Launching Zentrovane client connecting to realm: ${realmId}`);
      return;
    }
    try {
      const answer = await backendService.launchGameClient(realmId);
      if (!answer) return;
      if (answer.startsWith('Error')) {
        await backendService.showMessageDialog('error', TEXT.BRAND_TITLE, answer);
        setPatchProgress((p) => ({ ...p, status: 'error', message: answer }));
      } else {
        setPatchProgress((p) => ({ ...p, message: answer }));
      }
    } catch (error) {
      // A call that never answered must not look like a launch.
      console.error(`${LOG} Failed to launch the game:`, error);
      setPatchProgress((p) => ({ ...p, status: 'error', message: `Error launching game: ${String(error)}` }));
    }
  }, []);

  const handleOpenLink = useCallback((url: string) => {
    backendService.openExternalURL(url).catch((error) => console.error(`${LOG} Failed to open ${url}:`, error));
  }, []);

  const handleMinimize = useCallback(() => {
    backendService.minimizeWindow().catch((error) => console.error(`${LOG} Failed to minimise:`, error));
  }, []);

  const handleClose = useCallback(() => {
    backendService.closeWindow().catch((error) => console.error(`${LOG} Failed to close:`, error));
  }, []);

  const handleOpenSettingsModal = useCallback(() => {
    void refreshVersionStatus();
    setIsSettingsOpen(true);
  }, [refreshVersionStatus, setIsSettingsOpen]);

  const handleSelectLanguage = useCallback(
    (language: string) => updateSettings((s) => ({ ...s, language })),
    [updateSettings],
  );

  const handleSelectRealm = useCallback(
    (id: string) => updateSettings((s) => ({ ...s, selected_realm: id })),
    [updateSettings],
  );

  const handleOpenAddRealmModal = useCallback(
    (realm?: Realm) => {
      setPendingCustomRealm(realm ?? null);
      setIsAddRealmModalOpen(true);
    },
    [setPendingCustomRealm],
  );

  const handleCloseAddRealmModal = useCallback(() => {
    setIsAddRealmModalOpen(false);
    setPendingCustomRealm(null);
  }, [setPendingCustomRealm]);

  // The dialog shows itself busy only while the realm is stored; it closes
  // before the refresh, which may take long and would refill its form.
  const handleConfirmAddRealm = useCallback(
    async (realm: Realm) => {
      if (addingRealm.current) return;
      const offered = pendingRef.current;
      if (backendService.isBackendAvailable) {
        addingRealm.current = true;
        setIsAddingRealm(true);
        try {
          await backendService.addCustomRealm(realm);
        } catch (error) {
          // The dialog stays open with what the player typed.
          console.error(`${LOG} Failed to add the custom realm:`, error);
          return;
        } finally {
          addingRealm.current = false;
          setIsAddingRealm(false);
        }
      }
      updateSettings((s) => ({ ...s, selected_realm: realm.id }));
      // A link that came in while the realm was stored is still to be answered.
      if (pendingRef.current === offered) {
        setIsAddRealmModalOpen(false);
        setPendingCustomRealm(null);
      }
      if (!backendService.isBackendAvailable) return;
      try {
        await handleRefreshConfig(settingsRef.current.config_domain);
        await takeCustomRealmsFromBackend();
      } catch (error) {
        console.error(`${LOG} Failed to reload after adding the custom realm:`, error);
      }
    },
    [handleRefreshConfig, setPendingCustomRealm, takeCustomRealmsFromBackend, updateSettings],
  );

  const handleRemoveCustomRealm = useCallback(
    async (id: string) => {
      if (!backendService.isBackendAvailable) return;
      if (settingsRef.current.selected_realm === id) updateSettings((s) => ({ ...s, selected_realm: '' }));
      try {
        await backendService.removeCustomRealm(id);
        await handleRefreshConfig(settingsRef.current.config_domain);
        await takeCustomRealmsFromBackend();
      } catch (error) {
        console.error(`${LOG} Failed to remove the custom realm:`, error);
      }
    },
    [handleRefreshConfig, takeCustomRealmsFromBackend, updateSettings],
  );

  return {
    launcherVersion,
    config,
    settings,
    patchProgress,
    versionStatus,
    realmPings,
    refreshRealmPings,
    isSettingsOpen,
    setIsSettingsOpen,
    isAddRealmModalOpen,
    pendingCustomRealm,
    isAddingRealm,
    settingsLoaded,
    handleRefreshConfig,
    checkForLauncherUpdate,
    handleSaveSettings,
    handleBrowseDir,
    handleLaunchGame,
    handleOpenLink,
    handleMinimize,
    handleClose,
    handleOpenSettingsModal,
    handleSelectLanguage,
    handleSelectRealm,
    handleOpenAddRealmModal,
    handleCloseAddRealmModal,
    handleConfirmAddRealm,
    handleRemoveCustomRealm,
  };
}

export type LauncherState = ReturnType<typeof useLauncherState>;
