import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Realm } from '../bridge/types';
import { installShell, realm } from '../test/fixtures';
import { useRealmPings } from './useRealmPings';

const firstList = [realm('a'), realm('b')];
const secondList = [realm('c')];
const noRealms: Realm[] = [];

const SECOND = 1000;

// Moves the fake clock and lets the answers of the calls it started arrive.
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function setup(initial: Realm[]) {
  const pings = vi.fn(async (realms: Realm[]) =>
    Object.fromEntries(realms.map((r, i) => [r.id, 10 + i])),
  );
  installShell({ GetRealmsPings: pings });
  const hook = renderHook(({ realms }) => useRealmPings(realms), { initialProps: { realms: initial } });
  return { pings, hook };
}

describe('useRealmPings', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it('measures at once and then every 30 seconds', async () => {
    const { pings, hook } = setup(firstList);
    await advance(0);
    expect(pings).toHaveBeenCalledTimes(1);
    expect(pings).toHaveBeenLastCalledWith(firstList);
    expect(hook.result.current.realmPings).toEqual({ a: 10, b: 11 });

    await advance(30 * SECOND - 1);
    expect(pings).toHaveBeenCalledTimes(1);
    await advance(1);
    expect(pings).toHaveBeenCalledTimes(2);
    await advance(60 * SECOND);
    expect(pings).toHaveBeenCalledTimes(4);
  });

  it('restarts the timer with an immediate measurement when a new list arrives', async () => {
    const { pings, hook } = setup(firstList);
    await advance(20 * SECOND);
    expect(pings).toHaveBeenCalledTimes(1);

    hook.rerender({ realms: secondList });
    await advance(0);
    expect(pings).toHaveBeenCalledTimes(2);
    expect(pings).toHaveBeenLastCalledWith(secondList);
    expect(hook.result.current.realmPings).toEqual({ c: 10 });

    // The first list's timer would have fired at 30 s; only the new one runs.
    await advance(29 * SECOND);
    expect(pings).toHaveBeenCalledTimes(2);
    await advance(1 * SECOND);
    expect(pings).toHaveBeenCalledTimes(3);
    expect(pings).toHaveBeenLastCalledWith(secondList);
  });

  it('keeps its timer while re-rendered with the same list', async () => {
    const { pings, hook } = setup(firstList);
    await advance(10 * SECOND);
    hook.rerender({ realms: firstList });
    await advance(20 * SECOND);
    expect(pings).toHaveBeenCalledTimes(2);
  });

  it('sends no request for an empty list, on a timer or by hand', async () => {
    const { pings, hook } = setup(noRealms);
    await advance(90 * SECOND);
    await act(() => hook.result.current.refreshRealmPings());
    expect(pings).not.toHaveBeenCalled();
    expect(hook.result.current.realmPings).toEqual({});
  });

  it('stops measuring once the list empties or the page unmounts', async () => {
    const { pings, hook } = setup(firstList);
    await advance(0);
    hook.rerender({ realms: noRealms });
    await advance(60 * SECOND);
    expect(pings).toHaveBeenCalledTimes(1);
    expect(hook.result.current.realmPings).toEqual({ a: 10, b: 11 });

    hook.rerender({ realms: secondList });
    await advance(0);
    hook.unmount();
    await advance(60 * SECOND);
    expect(pings).toHaveBeenCalledTimes(2);
  });

  it('keeps the last map when a refresh fails or answers nothing', async () => {
    const { pings, hook } = setup(firstList);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    await advance(0);

    const failure = new Error('probe failed');
    pings.mockRejectedValueOnce(failure);
    await advance(30 * SECOND);
    expect(consoleError).toHaveBeenCalledWith('[useRealmPings] Failed to refresh realm pings:', failure);
    expect(hook.result.current.realmPings).toEqual({ a: 10, b: 11 });

    pings.mockResolvedValueOnce(null as never);
    await advance(30 * SECOND);
    expect(hook.result.current.realmPings).toEqual({ a: 10, b: 11 });

    // The timer survives the failure.
    await advance(30 * SECOND);
    expect(pings).toHaveBeenCalledTimes(4);
  });

  it('replaces the whole map with each answer', async () => {
    const { pings, hook } = setup(firstList);
    await advance(0);
    pings.mockResolvedValueOnce({ b: -1 });
    await act(() => hook.result.current.refreshRealmPings());
    expect(hook.result.current.realmPings).toEqual({ b: -1 });
  });

  it('shows 24 ms for every realm in a plain browser', async () => {
    const hook = renderHook(() => useRealmPings(firstList));
    await advance(0);
    expect(hook.result.current.realmPings).toEqual({ a: 24, b: 24 });
  });
});
