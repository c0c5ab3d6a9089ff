import { useEffect, useState } from 'react';
import type { UserSettings } from '../bridge/types';
import { backendService } from '../services/backendService';

/** The settings as the launcher held them when the page loaded; null without a launcher. */
export function useSettings(): UserSettings | null {
  const [settings, setSettings] = useState<UserSettings | null>(null);

  useEffect(() => {
    let live = true;
    backendService
      .getSettings()
      .then((answer) => {
        if (live && answer) setSettings(answer);
      })
      .catch((error) => console.error('Failed to read settings:', error));
    return () => {
      live = false;
    };
  }, []);

  return settings;
}
