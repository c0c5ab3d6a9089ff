import { describe, expect, it, vi } from 'vitest';
import { mergeTerritories, readTerritoriesDocument, resolveAddress, territoriesFor, type Territory } from './territories';

const defaults: Territory[] = [
  { id: 'docks', name: 'Docks', clan: 'Harbor Rats', color: '#38bdf8', top_pct: 10, left_pct: 20, size: 40 },
  { id: 'mill', name: 'Old Mill', clan: 'Iron Hands', color: '#f87171', top_pct: 60, left_pct: 50, size: 32 },
];

describe('merging territory overrides', () => {
  it.each([
    { case: 'no overrides', overrides: undefined, expected: defaults },
    { case: 'an empty list', overrides: [], expected: defaults },
    {
      case: 'a new owner for one territory',
      overrides: [{ id: 'mill', clan: 'Night Owls', color: '#a3e635' }],
      expected: [defaults[0], { ...defaults[1], clan: 'Night Owls', color: '#a3e635' }],
    },
    { case: 'an id no default has', overrides: [{ id: 'tower', name: 'Tower' }], expected: defaults },
    {
      case: 'two overrides of one id, the first wins',
      overrides: [{ id: 'docks', clan: 'First' }, { id: 'docks', clan: 'Second' }],
      expected: [{ ...defaults[0], clan: 'First' }, defaults[1]],
    },
  ])('$case', ({ overrides, expected }) => {
    expect(mergeTerritories(defaults, overrides)).toEqual(expected);
  });
});

describe('resolving addresses against the domain', () => {
  it.each([
    { address: '', base: 'http://a.example', resolved: '' },
    { address: '/logos/x.png', base: 'http://a.example/some/path', resolved: 'http://a.example/logos/x.png' },
    { address: 'logos/x.png', base: 'http://a.example/maps/', resolved: 'http://a.example/maps/logos/x.png' },
    { address: '/logos/x.png', base: 'a.example:8080', resolved: 'http://a.example:8080/logos/x.png' },
    { address: 'HTTPS://cdn.example/x.png', base: 'http://a.example', resolved: 'HTTPS://cdn.example/x.png' },
    { address: 'data:image/png;base64,AAAA', base: 'http://a.example', resolved: 'data:image/png;base64,AAAA' },
    { address: '/logos/x.png', base: '', resolved: '/logos/x.png' },
  ])('$address against "$base"', ({ address, base, resolved }) => {
    expect(resolveAddress(address, base)).toBe(resolved);
  });

  it('keeps an address it cannot resolve and says so', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(resolveAddress('/x.png', 'http://[bad')).toBe('/x.png');
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('/x.png'), expect.anything());
  });
});

it('shows a document from the domain with its default map on that domain', () => {
  const shown = territoriesFor(
    { default_territories: [{ ...defaults[0], logo: '/logos/docks.png' }], realms: { other: [{ id: 'docks', clan: 'X' }] } },
    'alpha',
    'http://a.example',
  );
  expect(shown.mapImage).toBe('http://a.example/map3.png');
  expect(shown.territories).toEqual([{ ...defaults[0], logo: 'http://a.example/logos/docks.png' }]);
});

describe('realm ids that are also names every object has', () => {
  // As the page gets it: JSON.parse makes "__proto__" an ordinary member.
  const document = readTerritoriesDocument(
    JSON.parse(
      JSON.stringify({ default_territories: defaults, realms: { alpha: [{ id: 'docks', clan: 'X' }] } }).replace(
        '"alpha"',
        '"__proto__"',
      ),
    ),
  );
  it.each([
    { realm: '__proto__', expected: [{ ...defaults[0], clan: 'X', logo: '' }, { ...defaults[1], logo: '' }] },
    ...['constructor', 'toString', 'hasOwnProperty', 'length'].map((realm) => ({
      realm,
      expected: defaults.map((t) => ({ ...t, logo: '' })),
    })),
  ])('$realm', ({ realm, expected }) => {
    expect(territoriesFor(document, realm, '').territories).toEqual(expected);
  });
});
