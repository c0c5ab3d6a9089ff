import { describe, expect, it } from 'vitest';
import type { PatchProgress, Realm, RealmPings } from '../bridge/types';
import { DEFAULT_PROGRESS } from '../state/defaults';
import { pingBadge, progressDetail, progressFillPercent, realmConnectText, realmEntryText } from './realmText';

const home: Realm = { id: 'h', name: 'Home', host: '10.0.0.5', port: 7777, status: 'online', region: '--', is_custom: true };
const plain: Realm = { id: 'p', name: 'Kind Server', host: 'kind.example.net', port: 28000, status: 'online', region: '' };

describe('realm list entries', () => {
  it.each<{ realm: Realm; pings: RealmPings; text: string }>([
    { realm: home, pings: { h: 45 }, text: '[--] Home (--) 45ms' },
    { realm: home, pings: { h: -1 }, text: '[--] Home (--) | Off' },
    { realm: home, pings: {}, text: '[--] Home (--)' },
    { realm: home, pings: { h: 0 }, text: '[--] Home (--) 0ms' },
    { realm: plain, pings: { p: 120 }, text: 'Kind Server (GLOBAL) 120ms' },
  ])('$text', ({ realm, pings, text }) => {
    expect(realmEntryText(realm, pings)).toBe(text);
  });
});

describe('ping badge', () => {
  it.each([
    { ping: -1, color: '#f87171', text: 'Timeout' },
    { ping: 0, color: '#4ade80', text: '0 ms' },
    { ping: 79, color: '#4ade80', text: '79 ms' },
    { ping: 80, color: '#fbbf24', text: '80 ms' },
    { ping: 179, color: '#fbbf24', text: '179 ms' },
    { ping: 180, color: '#f87171', text: '180 ms' },
  ])('$ping gives $text in $color', ({ ping, color, text }) => {
    expect(pingBadge(ping)).toEqual({ color, text });
  });

  it('is absent before the first measurement', () => {
    expect(pingBadge(undefined)).toBeNull();
  });
});

describe('progress line', () => {
  const record = (status: string, progress: number, speed_mbs: number): PatchProgress => ({
    ...DEFAULT_PROGRESS,
    status,
    progress,
    speed_mbs,
  });

  it.each([
    { status: 'patching', progress: 41.6, speed: 2.345, detail: '2.3 MB/s - 42%' },
    { status: 'patching', progress: 41.6, speed: 0, detail: '42%' },
    { status: 'patching', progress: 42.5, speed: 0, detail: '43%' },
    { status: 'ready', progress: 41.6, speed: 2.3, detail: '' },
    { status: 'checking', progress: 10, speed: 1, detail: '' },
  ])('$status at $progress% and $speed MB/s reads "$detail"', ({ status, progress, speed, detail }) => {
    expect(progressDetail(record(status, progress, speed))).toBe(detail);
  });

  it.each([
    { progress: 0, width: 100 },
    { progress: undefined, width: 100 },
    { progress: 37.5, width: 37.5 },
    { progress: 140, width: 100 },
    { progress: -5, width: 0 },
  ])('a progress of $progress fills $width%', ({ progress, width }) => {
    expect(progressFillPercent({ ...DEFAULT_PROGRESS, progress: progress as number })).toBe(width);
  });
});

it('describes a realm without a description by its address', () => {
  expect(realmConnectText(plain)).toBe('Connects to kind.example.net:28000');
  expect(realmConnectText({ ...plain, description: 'Main realm' })).toBe('Main realm');
});
