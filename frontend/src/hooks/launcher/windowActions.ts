import { backendService } from '../../services/backendService';
import { LOG } from './log';

// Calls whose answers the page never shows; a failure is only logged.

export function startPatching() {
  backendService.startPatching().catch((error) => console.error(`${LOG} Failed to start patching:`, error));
}

export function handleOpenLink(url: string) {
  backendService.openExternalURL(url).catch((error) => console.error(`${LOG} Failed to open ${url}:`, error));
}

export function handleMinimize() {
  backendService.minimizeWindow().catch((error) => console.error(`${LOG} Failed to minimise:`, error));
}

export function handleClose() {
  backendService.closeWindow().catch((error) => console.error(`${LOG} Failed to close:`, error));
}
