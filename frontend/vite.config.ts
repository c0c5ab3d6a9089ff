import { defineConfig } from 'vitest/config';

// The shell serves dist/ from the root of its own URI scheme, so relative
// asset paths keep working wherever index.html is loaded from.
export default defineConfig({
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
});
