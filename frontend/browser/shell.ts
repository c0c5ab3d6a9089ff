/** Bound method name → what it answers (cloned per call). Missing methods fall back in the page. */
export type ShellAnswers = Record<string, unknown>;

export interface ShellCall {
  name: string;
  args: unknown[];
}

/** What the stand-in leaves on `window.__shell` for the test to read and drive. */
export interface ShellProbe {
  calls: ShellCall[];
  emit(event: string, payload: unknown): number;
}

/**
 * Runs inside the page before its own scripts (through `addInitScript`, so it
 * must not close over anything): publishes `window.zv` the way the native shell
 * does, with bound methods that answer with promises and a runtime whose `on`
 * records handlers. The runtime's own window calls are recorded too, so a test
 * sees which way a button went.
 */
export function installShell(answers: ShellAnswers): void {
  const calls: { name: string; args: unknown[] }[] = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const App: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
  for (const [name, answer] of Object.entries(answers)) {
    App[name] = (...args: unknown[]) => {
      calls.push({ name, args });
      return Promise.resolve(answer === undefined ? undefined : JSON.parse(JSON.stringify(answer)));
    };
  }
  const w = window as unknown as Record<string, unknown>;
  w.zv = {
    App,
    runtime: {
      on(event: string, handler: (payload: unknown) => void) {
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event)!.add(handler);
        return () => handlers.get(event)?.delete(handler);
      },
      minimise: () => calls.push({ name: 'runtime.minimise', args: [] }),
      quit: () => calls.push({ name: 'runtime.quit', args: [] }),
    },
  };
  w.__shell = {
    calls,
    emit(event: string, payload: unknown) {
      const listening = handlers.get(event) ?? new Set();
      listening.forEach((handler) => handler(payload));
      return listening.size;
    },
  };
}
