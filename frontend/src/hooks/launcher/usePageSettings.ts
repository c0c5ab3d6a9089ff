import { useCallback, useRef, useState } from 'react';
import type { UserSettings } from '../../bridge/types';
import { backendService } from '../../services/backendService';
import { DEFAULT_SETTINGS } from '../../state/defaults';
import { LOG } from './log';

/**
 * The page's copy of the settings, the flag that says whether it came from
 * the back end yet, and the changes the main window makes to it.
 */
export function usePageSettings() {
  const [settings, setSettingsState] = useState<UserSettings>(DEFAULT_SETTINGS);
  // Actions run after awaits and must see the settings as they are then,
  // not as they were when the action was created.
  const settingsRef = useRef(settings);
  const currentSettings = useCallback(() => settingsRef.current, []);
  const updateSettings = useCallback((change: (current: UserSettings) => UserSettings) => {
    settingsRef.current = change(settingsRef.current);
    setSettingsState(settingsRef.current);
  }, []);

  // Until the back end's settings are in, the page holds only its defaults:
  // a save then would overwrite the player's file with them.
  const [settingsLoaded, setSettingsLoaded] = useState(false);
  const settingsLoadedRef = useRef(false);
  const isSettingsLoaded = useCallback(() => settingsLoadedRef.current, []);
  const markSettingsLoaded = useCallback(() => {
    settingsLoadedRef.current = true;
    setSettingsLoaded(true);
  }, []);

  // After an add or remove the back end's list is the truth; a later save
  // of the settings dialog must carry it, not the list read at start-up.
  const takeCustomRealmsFromBackend = useCallback(async () => {
    const fresh = await backendService.getSettings();
    if (fresh) updateSettings((s) => ({ ...s, custom_realms: fresh.custom_realms ?? [] }));
  }, [updateSettings]);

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

  const handleSelectLanguage = useCallback(
    (language: string) => updateSettings((s) => ({ ...s, language })),
    [updateSettings],
  );

  const handleSelectRealm = useCallback(
    (id: string) => updateSettings((s) => ({ ...s, selected_realm: id })),
    [updateSettings],
  );

  return {
    settings,
    currentSettings,
    updateSettings,
    settingsLoaded,
    isSettingsLoaded,
    markSettingsLoaded,
    takeCustomRealmsFromBackend,
    handleBrowseDir,
    handleSelectLanguage,
    handleSelectRealm,
  };
}

export type PageSettings = ReturnType<typeof usePageSettings>;
