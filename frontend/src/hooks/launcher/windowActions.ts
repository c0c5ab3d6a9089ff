import { backendService } from '../../services/backendService';
import { TEXT } from '../../text/strings';
import { LOG } from './log';

/** A refused action's reason, in the error dialog the launch uses too. */
export function showRefusal(reason: string): Promise<void> {
  return backendService.showMessageDialog('error', TEXT.BRAND_TITLE, reason);
}

/** Starts a patch run; its progress arrives as events, and only a refusal is answered here. */
export function startPatching(onRefused: (reason: string) => void) {
  backendService
    .startPatching()
    .then((outcome) => {
      if (outcome && !outcome.done) onRefused(outcome.text);
    })
    .catch((error) => console.error(`${LOG} Failed to start patching:`, error));
}

// Calls whose answers the page never shows; a failure is only logged.

export function handleOpenLink(url: string) {
  backendService.openExternalURL(url).catch((error) => console.error(`${LOG} Failed to open ${url}:`, error));
}

export function handleMinimize() {
  backendService.minimizeWindow().catch((error) => console.error(`${LOG} Failed to minimise:`, error));
}

export function handleClose() {
  backendService.closeWindow().catch((error) => console.error(`${LOG} Failed to close:`, error));
}
