import { loadEnv } from 'vite';
import { defineConfig } from 'vitest/config';

// The community's chat invite link is fixed when the page is built; a value
// that is no HTTPS address is a mistake to catch here, not in a player's browser.
function checkInviteLink(mode: string) {
  const link = loadEnv(mode, '.', 'VITE_').VITE_COMMUNITY_INVITE_URL?.trim();
  if (link && !/^https:\/\/[^\s/]+/i.test(link)) {
    throw new Error(`VITE_COMMUNITY_INVITE_URL must be an https:// address, got "${link}"`);
  }
}

// The shell serves dist/ from the root of its own URI scheme, so relative
// asset paths keep working wherever index.html is loaded from.
export default defineConfig(({ mode }) => {
  checkInviteLink(mode);
  return {
    base: './',
    build: {
      outDir: 'dist',
      assetsDir: 'assets',
      emptyOutDir: true,
    },
    test: {
      environment: 'jsdom',
      setupFiles: ['./src/test/setup.ts'],
      restoreMocks: true,
      // Typing through user-event is slow on a busy machine.
      testTimeout: 20_000,
    },
  };
});
