import { defineConfig } from 'vitest/config';

// The page in a real Chromium: tests run in node and drive the browser, so
// they stay out of the jsdom run of `npm test`.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['browser/**/*.browser.test.ts'],
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
