import { useEffect, useState } from 'react';
import type { PatchProgress } from '../../bridge/types';
import { backendService } from '../../services/backendService';
import { DEFAULT_PROGRESS } from '../../state/defaults';

/** The progress line: each "patch_progress" event replaces it whole, and the page's own steps write it too. */
export function usePatchProgress() {
  const [patchProgress, setPatchProgress] = useState<PatchProgress>(DEFAULT_PROGRESS);
  useEffect(() => backendService.onPatchProgress((progress) => setPatchProgress(progress)), []);
  return { patchProgress, setPatchProgress };
}

/** A progress record with nothing counted. */
export const idleProgress = (status: string, message: string, progress: number): PatchProgress => ({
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
