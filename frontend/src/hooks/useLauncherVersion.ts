import { useEffect, useState } from 'react';
import { backendService, VERSION_NOT_PROVIDED } from '../services/backendService';

export function useLauncherVersion(): string {
  const [version, setVersion] = useState(VERSION_NOT_PROVIDED);

  useEffect(() => {
    let live = true;
    backendService
      .getLauncherVersion()
      .then((answer) => {
        if (live && answer) setVersion(answer);
      })
      .catch((error) => console.error('Failed to read launcher version:', error));
    return () => {
      live = false;
    };
  }, []);

  return version;
}
