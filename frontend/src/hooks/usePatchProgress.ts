import { useEffect, useState } from 'react';
import type { PatchProgress } from '../bridge/types';
import { backendService } from '../services/backendService';

/** The latest "patch_progress" payload, replaced whole by each event. */
export function usePatchProgress(): PatchProgress | null {
  const [progress, setProgress] = useState<PatchProgress | null>(null);
  useEffect(() => backendService.onPatchProgress(setProgress), []);
  return progress;
}
