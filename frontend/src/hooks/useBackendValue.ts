import { useCallback, useEffect, useLayoutEffect, useRef, useState, type DependencyList } from 'react';

export interface BackendValueOptions<T> {
  /** Shown until the first answer. */
  initial: T;
  /** While false nothing is asked, neither on a change nor by `reload`, and `loading` stays as it is. */
  enabled?: boolean;
  /** Asked only through `reload`, never on a change of the inputs. */
  onDemand?: boolean;
  /** Told of a failed load; the value shown stays. */
  onError?: (error: unknown) => void;
}

export interface BackendValue<T> {
  value: T;
  /** No answer yet for the current inputs. */
  loading: boolean;
  /** A `reload` is under way. */
  refreshing: boolean;
  /** The last load's failure, cleared by the next answer. */
  error: unknown;
  /** Asks again; resolves once the answer is in (or was dropped for a newer one). */
  reload: () => Promise<void>;
}

/**
 * A value the page asks for and keeps: loaded when the inputs in `deps`
 * change (unless `onDemand`), and again by `reload`. Only the newest load's
 * answer is taken: an older one still on its way, or one that arrives after
 * the page let go of the value, is dropped. An answer of null or undefined
 * means "nothing new" and keeps the value shown.
 */
export function useBackendValue<T>(
  load: () => Promise<T | null | undefined>,
  deps: DependencyList,
  { initial, enabled = true, onDemand = false, onError }: BackendValueOptions<T>,
): BackendValue<T> {
  const [state, setState] = useState({ value: initial, loading: !onDemand, refreshing: false, error: null as unknown });

  // Read when a load starts, so `reload` stays one function for the value's life.
  const latest = useRef({ load, enabled, onError });
  useLayoutEffect(() => {
    latest.current = { load, enabled, onError };
  });

  // Bumped by every load: a load whose turn has passed is stale.
  const turn = useRef(0);
  // False once the page let go of the value. A flag rather than a bump of the
  // turn: StrictMode lets go and takes hold again around loads already asked for.
  const held = useRef(false);

  const run = useCallback(async (flag: 'loading' | 'refreshing') => {
    if (!latest.current.enabled) return;
    const mine = ++turn.current;
    setState((s) => ({ ...s, [flag]: true }));
    let answer: T | null | undefined = null;
    let error: unknown = null;
    let failed = false;
    try {
      answer = await latest.current.load();
    } catch (failure) {
      failed = true;
      error = failure;
    }
    if (mine !== turn.current || !held.current) return;
    if (failed) latest.current.onError?.(error);
    // Whatever happened, neither busy look may stay up.
    setState((s) => ({
      value: answer === null || answer === undefined ? s.value : answer,
      loading: false,
      refreshing: false,
      error,
    }));
  }, []);

  useEffect(() => {
    if (!enabled || onDemand) return;
    void run('loading');
    // The caller's own inputs; the lint rule checks them at each call site.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled, onDemand, run, ...deps]);

  useEffect(() => {
    held.current = true;
    return () => {
      held.current = false;
    };
  }, []);

  const reload = useCallback(() => run('refreshing'), [run]);
  return { ...state, reload };
}
