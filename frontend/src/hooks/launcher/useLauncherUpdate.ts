import { useCallback, useRef, type Dispatch, type SetStateAction } from 'react';
import type { Outcome } from '../../bridge/outcome';
import type { PatchProgress } from '../../bridge/types';
import { backendService } from '../../services/backendService';
import { TEXT } from '../../text/strings';
import { idleProgress } from './usePatchProgress';
import { debug, LOG } from './log';

const SELF_UPDATE_FILE = 'ZVEmulatorLauncher.exe.new';

/** The launcher update prompt: asks the player, then runs the update, one check at a time. */
export function useLauncherUpdate(setPatchProgress: Dispatch<SetStateAction<PatchProgress>>) {
  const updateCheckRunning = useRef(false);

  return useCallback(async () => {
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
      // A successful update ends this process before it answers; left alone, the
      // "patching" look would keep PLAY disabled whatever the answer.
      let outcome: Outcome;
      try {
        outcome = (await backendService.updateLauncher()) ?? {
          done: false,
          text: 'Update failed: no answer from the launcher',
        };
      } catch (error) {
        outcome = { done: false, text: `Update failed: ${error instanceof Error ? error.message : String(error)}` };
      }
      debug('Update answered', outcome.text);
      if (outcome.done) {
        setPatchProgress(idleProgress('ready', outcome.text, 100));
        return;
      }
      setPatchProgress(idleProgress('error', outcome.text, 0));
      await backendService.showMessageDialog('error', TEXT.BRAND_TITLE, outcome.text);
    } catch (error) {
      console.error(`${LOG} [ERROR] Failed to check launcher update:`, error);
    } finally {
      updateCheckRunning.current = false;
    }
  }, [setPatchProgress]);
}
