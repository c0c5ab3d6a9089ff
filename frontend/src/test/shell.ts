import { vi } from 'vitest';
import type { ZvApp, ZvEvents, ZvRuntime } from '../bridge/types';

type Handler = (payload: unknown) => void;

/**
 * Stands in for the native shell's page-side objects: bound methods that
 * answer with promises and a runtime whose `emit` delivers events.
 */
export function installShell(app: Partial<ZvApp> = {}, runtime: Partial<ZvRuntime> = {}) {
  const handlers = new Map<string, Set<Handler>>();
  const on = vi.fn((event: string, handler: Handler) => {
    if (!handlers.has(event)) handlers.set(event, new Set());
    handlers.get(event)!.add(handler);
    return () => handlers.get(event)?.delete(handler);
  });
  window.zv = { App: app, runtime: { on: on as ZvRuntime['on'], ...runtime } };
  return {
    on,
    emit<E extends keyof ZvEvents>(event: E, payload: ZvEvents[E]) {
      handlers.get(event)?.forEach((handler) => handler(payload));
    },
    listeners: (event: keyof ZvEvents) => handlers.get(event)?.size ?? 0,
  };
}
