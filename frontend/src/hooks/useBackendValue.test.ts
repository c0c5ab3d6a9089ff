import { act, renderHook } from '@testing-library/react';
import { StrictMode, useEffect } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { useBackendValue, type BackendValueOptions } from './useBackendValue';

/** A loader whose answers the test gives out, one pending promise per call. */
function answersByHand() {
  const pending: { answer: (value: string | null) => void; fail: (error: unknown) => void }[] = [];
  const load = vi.fn(
    (_input: string) => new Promise<string | null>((answer, fail) => pending.push({ answer, fail })),
  );
  return { load, pending };
}

function render(input: string, options: Partial<BackendValueOptions<string>> = {}) {
  const { load, pending } = answersByHand();
  const onError = vi.fn();
  const hook = renderHook(
    ({ input, enabled }) =>
      useBackendValue(() => load(input), [input], { initial: 'nothing yet', onError, ...options, enabled }),
    { initialProps: { input, enabled: options.enabled ?? true } },
  );
  return { hook, load, pending, onError };
}

describe('useBackendValue', () => {
  it('takes only the newest answer, whatever order the answers come in', async () => {
    const { hook, load, pending } = render('first');
    hook.rerender({ input: 'second', enabled: true });
    let refreshed!: Promise<void>;
    act(() => {
      refreshed = hook.result.current.reload();
    });
    expect(load.mock.calls).toEqual([['first'], ['second'], ['second']]);

    await act(async () => pending[2].answer('by hand'));
    await act(() => refreshed);
    expect(hook.result.current).toMatchObject({ value: 'by hand', loading: false, refreshing: false });
    await act(async () => pending[1].answer('for second'));
    await act(async () => pending[0].answer('for first'));
    expect(hook.result.current.value).toBe('by hand');
  });

  it('keeps the value through an empty answer and a failure, which it reports once', async () => {
    const { hook, pending, onError } = render('first');
    await act(async () => pending[0].answer('loaded'));

    const failure = new Error('bridge down');
    await act(async () => {
      const refreshed = hook.result.current.reload();
      pending[1].fail(failure);
      await refreshed;
    });
    expect(hook.result.current).toMatchObject({ value: 'loaded', error: failure, refreshing: false });
    expect(onError).toHaveBeenCalledExactlyOnceWith(failure);

    await act(async () => {
      const refreshed = hook.result.current.reload();
      pending[2].answer(null);
      await refreshed;
    });
    expect(hook.result.current).toMatchObject({ value: 'loaded', error: null });
  });

  it('drops what arrives after the page let go of the value', async () => {
    const { hook, pending, onError } = render('first');
    hook.unmount();
    await act(async () => pending[0].fail(new Error('late')));
    expect(onError).not.toHaveBeenCalled();
  });

  it('keeps an answer asked for once, across StrictMode starting the page twice', async () => {
    const { load, pending } = answersByHand();
    let asked = false;
    const { result } = renderHook(
      () => {
        const value = useBackendValue(() => load('once'), [], { initial: 'nothing yet', onDemand: true });
        const { reload } = value;
        useEffect(() => {
          if (asked) return;
          asked = true;
          void reload();
        }, [reload]);
        return value;
      },
      { wrapper: StrictMode },
    );
    await act(async () => pending[0].answer('kept'));
    expect(load).toHaveBeenCalledOnce();
    expect(result.current.value).toBe('kept');
  });

  it('asks nothing while disabled, and at once when enabled', async () => {
    const { hook, load, pending } = render('first', { enabled: false });
    await act(() => hook.result.current.reload());
    expect(load).not.toHaveBeenCalled();
    expect(hook.result.current).toMatchObject({ value: 'nothing yet', loading: true });

    hook.rerender({ input: 'first', enabled: true });
    expect(load).toHaveBeenCalledOnce();
    await act(async () => pending[0].answer('loaded'));
    expect(hook.result.current).toMatchObject({ value: 'loaded', loading: false });
  });

  it('on demand, asks only when told to', async () => {
    const { hook, load, pending } = render('first', { onDemand: true });
    hook.rerender({ input: 'second', enabled: true });
    expect(load).not.toHaveBeenCalled();
    expect(hook.result.current.loading).toBe(false);

    await act(async () => {
      const refreshed = hook.result.current.reload();
      pending[0].answer('asked');
      await refreshed;
    });
    expect(load).toHaveBeenCalledExactlyOnceWith('second');
    expect(hook.result.current.value).toBe('asked');
  });
});
