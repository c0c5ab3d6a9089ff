import type { PatchProgress, UserSettings } from '../bridge/types';

/** The page's settings until the launcher answers, and for good in a plain browser. */
export const DEFAULT_SETTINGS: UserSettings = {
  config_domain: 'http://127.0.0.1:8088',
  game_directory: '',
  selected_realm: 'kindserver',
  windowed: true,
  resolution_x: 1280,
  resolution_y: 720,
  language: 'EN',
};

export const UP_TO_DATE_MESSAGE = 'Your version is up to date.';

/** Shown until the first progress event arrives. */
export const DEFAULT_PROGRESS: PatchProgress = {
  status: 'ready',
  message: UP_TO_DATE_MESSAGE,
  current_file: '',
  files_completed: 0,
  total_files: 0,
  bytes_downloaded: 0,
  total_bytes: 0,
  progress: 100,
  speed_mbs: 0,
};
