import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { TerritoryMap } from '../components/TerritoryMap';
import type { TerritoriesDocument } from '../map/territories';
import { useTerritories } from './useTerritories';

const document_: TerritoriesDocument = {
  map_image: '/maps/city.png',
  default_territories: [
    { id: 'docks', name: 'Docks', clan: 'Harbor Rats', color: '#38bdf8', logo: '/logos/docks.png', top_pct: 50, left_pct: 50, size: 40 },
    { id: 'mill', name: 'Old Mill', clan: 'Iron Hands', color: '#f87171', logo: 'data:image/png;base64,AAAA', top_pct: 5, left_pct: 5, size: 30 },
  ],
  realms: { beta: [{ id: 'mill', clan: 'Night Owls', color: '#a3e635' }, { id: 'ghost', name: 'Ghost' }] },
};

type Answer = { status: number; body?: unknown } | 'hang' | 'network';

/** A fetch that answers per address, like a server that knows a few paths. */
function serve(answers: Record<string, Answer>) {
  const fetch = vi.fn((url: string, init?: RequestInit) => {
    const answer = answers[url] ?? { status: 404 };
    if (answer === 'network') return Promise.reject(new TypeError('Failed to fetch'));
    if (answer === 'hang') {
      return new Promise<Response>((_, fail) => init?.signal?.addEventListener('abort', () => fail(init.signal!.reason)));
    }
    return Promise.resolve(new Response(JSON.stringify('body' in answer ? answer.body : {}), { status: answer.status }));
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

const REMOTE = 'http://map.example/launcher/territories.json';
const LOCAL = '/territories.json';

describe('territory loader', () => {
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  async function load(domain: string, realm = 'alpha') {
    const hook = renderHook(({ d, r }) => useTerritories(d, r), { initialProps: { d: domain, r: realm } });
    expect(hook.result.current.loading).toBe(true);
    await act(async () => {});
    return hook;
  }

  it('reads the document from the domain and resolves its addresses there', async () => {
    const fetch = serve({ [REMOTE]: { status: 200, body: document_ } });
    const { result } = await load('map.example/ignored/path');
    expect(fetch.mock.calls.map(([url]) => url)).toEqual([REMOTE]);
    expect(result.current.loading).toBe(false);
    expect(result.current.mapImage).toBe('http://map.example/maps/city.png');
    expect(result.current.territories.map((t) => [t.id, t.clan, t.logo])).toEqual([
      ['docks', 'Harbor Rats', 'http://map.example/logos/docks.png'],
      ['mill', 'Iron Hands', 'data:image/png;base64,AAAA'],
    ]);
  });

  it('loads the chosen realm’s owners when the selection changes', async () => {
    serve({ [REMOTE]: { status: 200, body: document_ } });
    const hook = await load('http://map.example');
    hook.rerender({ d: 'http://map.example', r: 'beta' });
    await act(async () => {});
    expect(hook.result.current.territories.map((t) => [t.id, t.clan, t.color])).toEqual([
      ['docks', 'Harbor Rats', '#38bdf8'],
      ['mill', 'Night Owls', '#a3e635'],
    ]);
  });

  it.each<{ case: string; domain: string; remote: Record<string, Answer>; asked: string[]; warning: string | null }>([
    { case: 'an empty domain', domain: '  ', remote: {}, asked: [LOCAL], warning: null },
    { case: 'a 404 from the domain', domain: 'map.example', remote: { [REMOTE]: { status: 404 } }, asked: [REMOTE, LOCAL], warning: null },
    {
      case: 'an unreachable domain',
      domain: 'map.example',
      remote: { [REMOTE]: 'network' },
      asked: [REMOTE, LOCAL],
      warning: '[TacticalMap] Remote fetch from map.example failed, falling back:',
    },
  ])('falls back to the local document for $case', async ({ domain, remote, asked, warning }) => {
    const fetch = serve({ ...remote, [LOCAL]: { status: 200, body: document_ } });
    const { result } = await load(domain);
    expect(fetch.mock.calls.map(([url]) => url)).toEqual(asked);
    // A local document keeps its addresses as they are.
    expect(result.current.mapImage).toBe('/maps/city.png');
    expect(result.current.territories[0].logo).toBe('/logos/docks.png');
    if (warning) expect(warn).toHaveBeenCalledWith(warning, expect.any(TypeError));
    else expect(warn).not.toHaveBeenCalled();
  });

  it.each<{ case: string; body: unknown; realm?: string }>([
    { case: 'null', body: null },
    { case: 'a list', body: [document_] },
    { case: 'an object for the default list', body: { default_territories: { docks: {} } } },
    { case: 'a null territory', body: { default_territories: [null] } },
    { case: 'a territory without an id', body: { default_territories: [{ name: 'Docks' }] } },
    { case: 'a position given as text', body: { default_territories: [{ id: 'docks', top_pct: '50' }] } },
    { case: 'a list of realms', body: { ...document_, realms: [] } },
    { case: 'a null override for the realm', body: { ...document_, realms: { beta: [null] } }, realm: 'beta' },
  ])('treats a document of the wrong shape ($case) as unreadable and clears the overlay', async ({ body, realm }) => {
    serve({ [REMOTE]: { status: 200, body }, [LOCAL]: { status: 200, body } });
    const { result } = await load('map.example', realm);
    expect(result.current.loading).toBe(false);
    expect(result.current.territories).toEqual([]);
    expect(result.current.mapImage).toBe('/map3.png');
    expect(warn).toHaveBeenCalledWith('[TacticalMap] Remote fetch from map.example failed, falling back:', expect.any(TypeError));
    expect(warn).toHaveBeenCalledWith('[TacticalMap] Failed to fetch local territories.json:', expect.any(TypeError));

    // A refresh that meets the same document ends its look too.
    await act(() => result.current.refreshData());
    expect(result.current.refreshing).toBe(false);
  });

  it('reads null members as absent', async () => {
    serve({ [REMOTE]: { status: 200, body: { map_image: null, default_territories: [{ ...document_.default_territories![0], clan: null }], realms: null } } });
    const { result } = await load('map.example');
    expect(result.current.mapImage).toBe('http://map.example/map3.png');
    expect(result.current.territories.map((t) => [t.id, t.clan])).toEqual([['docks', undefined]]);
    expect(warn).not.toHaveBeenCalled();
  });

  it('gives up on a slow domain after 3.5 seconds', async () => {
    vi.useFakeTimers();
    serve({ [REMOTE]: 'hang', [LOCAL]: { status: 200, body: document_ } });
    const { result } = renderHook(() => useTerritories('map.example', 'alpha'));
    await act(() => vi.advanceTimersByTimeAsync(3499));
    expect(result.current.loading).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(warn).toHaveBeenCalledWith('[TacticalMap] Remote fetch from map.example failed, falling back:', expect.any(Error));
    expect(result.current.loading).toBe(false);
    expect(result.current.territories).toHaveLength(2);
  });

  it('keeps what it shows when no source answers, and ends the loading look', async () => {
    const fetch = serve({ [REMOTE]: { status: 200, body: document_ } });
    const hook = await load('map.example');
    fetch.mockImplementation(() => Promise.reject(new TypeError('Failed to fetch')));
    await act(() => hook.result.current.refreshData());
    expect(hook.result.current.territories).toHaveLength(2);
    expect(hook.result.current.mapImage).toBe('http://map.example/maps/city.png');
    expect(hook.result.current.refreshing).toBe(false);
    expect(warn).toHaveBeenCalledWith('[TacticalMap] Failed to fetch local territories.json:', expect.any(TypeError));
  });

  // Both realms read the same document; only the override for "beta" differs.
  it.each([
    { order: 'the previous realm’s answer comes last', answered: [1, 0] },
    { order: 'the previous realm’s answer comes first', answered: [0, 1] },
  ])('shows the realm selected last when $order', async ({ answered }) => {
    const pending: ((response: Response) => void)[] = [];
    vi.stubGlobal('fetch', vi.fn(() => new Promise<Response>((resolve) => pending.push(resolve))));
    const hook = renderHook(({ r }) => useTerritories('map.example', r), { initialProps: { r: 'alpha' } });
    hook.rerender({ r: 'beta' });
    expect(pending).toHaveLength(2);

    const [first, second] = answered;
    await act(async () => pending[first](new Response(JSON.stringify(document_), { status: 200 })));
    // Until the selected realm's own answer is in, the map still says it is loading.
    expect(hook.result.current.loading).toBe(first === 0);
    await act(async () => pending[second](new Response(JSON.stringify(document_), { status: 200 })));
    expect(hook.result.current.loading).toBe(false);
    expect(hook.result.current.territories.map((t) => [t.id, t.clan])).toEqual([
      ['docks', 'Harbor Rats'],
      ['mill', 'Night Owls'],
    ]);
  });

  it('starts with the default picture and no territories', async () => {
    serve({});
    const { result } = await load('');
    expect(result.current.mapImage).toBe('/map3.png');
    expect(result.current.territories).toEqual([]);
  });
});

describe('territory map', () => {
  const territories = document_.default_territories!;

  it('places markers, shows the overlay while loading, and names the owner on hover', () => {
    const view = render(<TerritoryMap territories={territories} mapImage="/map3.png" loading />);
    expect(screen.getByText('FETCHING DATA...')).toBeTruthy();
    expect(screen.getByTestId('map-box').style.backgroundImage).toBe('url("/map3.png")');

    const [docks, mill] = screen.getAllByTestId('map-marker');
    expect([docks.style.top, docks.style.left, docks.style.width, docks.style.height]).toEqual(['50%', '50%', '40px', '40px']);
    expect(docks.getAttribute('aria-label')).toBe('Docks, property of Harbor Rats');

    fireEvent.mouseEnter(docks);
    fireEvent.mouseEnter(mill);
    expect(docks.classList.contains('hovered')).toBe(false);
    const tooltip = mill.querySelector('.map-tooltip') as HTMLElement;
    expect(tooltip.textContent).toBe('Old Millproperty of Iron Hands');
    expect(tooltip.style.borderColor).toBe('rgb(248, 113, 113)');
    expect(tooltip.style.boxShadow).toContain('#f8717155');
    fireEvent.mouseLeave(mill);
    expect(view.container.querySelector('.map-tooltip')).toBeNull();
  });

  it('draws a marker for every territory, also when two share an id', () => {
    const consoleError = vi.spyOn(console, 'error');
    const twins = [territories[0], { ...territories[0], name: 'Docks Annex', top_pct: 70 }];
    const view = render(<TerritoryMap territories={twins} mapImage="/map3.png" loading={false} />);
    view.rerender(<TerritoryMap territories={[...twins].reverse()} mapImage="/map3.png" loading={false} />);
    expect(screen.getAllByTestId('map-marker').map((m) => m.getAttribute('aria-label'))).toEqual([
      'Docks Annex, property of Harbor Rats',
      'Docks, property of Harbor Rats',
    ]);
    fireEvent.mouseEnter(screen.getAllByTestId('map-marker')[0]);
    expect(view.container.querySelectorAll('.map-marker.hovered')).toHaveLength(1);
    expect(consoleError.mock.calls.filter(([message]) => String(message).includes('same key'))).toEqual([]);
  });

  it('hides a logo that fails until the territory names another', () => {
    const view = render(<TerritoryMap territories={[territories[0]]} mapImage="/map3.png" loading={false} />);
    const logo = () => view.container.querySelector('img')!;
    fireEvent.error(logo());
    expect(logo().style.visibility).toBe('hidden');
    view.rerender(<TerritoryMap territories={[{ ...territories[0] }]} mapImage="/map3.png" loading={false} />);
    expect(logo().style.visibility).toBe('hidden');
    view.rerender(
      <TerritoryMap territories={[{ ...territories[0], logo: '/logos/new.png' }]} mapImage="/map3.png" loading={false} />,
    );
    expect(logo().style.visibility).toBe('visible');
  });
});
