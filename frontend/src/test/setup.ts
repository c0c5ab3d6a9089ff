import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';

beforeEach(() => {
  // The update check narrates each step; tests that care spy on it themselves.
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  // The territory map fetches on its own; no test reaches the network unless it serves an answer.
  vi.stubGlobal('fetch', vi.fn(async () => new Response('', { status: 404 })));
});

afterEach(() => {
  cleanup();
  delete window.zv;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});
