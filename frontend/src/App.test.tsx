import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { NewsItem, UserSettings } from './bridge/types';
import { App } from './App';
import { installFakeLauncher, progressEvent as progress, realm, remoteConfig, storedSettings } from './test/fixtures';

async function renderApp() {
  const view = render(<App />);
  await act(async () => {});
  return view;
}

const testId = (id: string) => screen.getByTestId(id);

describe('main window', () => {
  it('shows version, domain, realms, pings and the selected realm behind a launcher', async () => {
    const fake = installFakeLauncher({
      settings: storedSettings({
        selected_realm: 'custom-home',
        custom_realms: [realm('custom-home', { name: 'Home', region: '--', is_custom: true, host: '10.0.0.5', port: 7777 })],
      }),
    });
    await renderApp();

    expect(testId('launcher-version').parentElement!.textContent).toBe('Version 0.1.11');
    expect(testId('settings-config-domain').textContent).toBe('play.example.net');
    const select = screen.getByLabelText('SERVER') as HTMLSelectElement;
    expect(select.value).toBe('custom-home');
    expect([...select.options].map((o) => o.textContent)).toEqual([
      'alpha (EU) 45ms',
      'beta (EU) 45ms',
      '[--] Home (--) 45ms',
    ]);
    const strip = within(testId('realm-strip'));
    expect(strip.getByText('Home')).toBeTruthy();
    expect(strip.getByText('Connects to 10.0.0.5:7777')).toBeTruthy();
    expect(strip.getByText('RakNet Port: 7777')).toBeTruthy();
    expect(strip.getByText('Host: 10.0.0.5')).toBeTruthy();
    expect(testId('ping-badge').textContent).toBe('45 ms');
    expect(testId('ping-badge').style.color).toBe('rgb(74, 222, 128)');

    fireEvent.click(screen.getByRole('button', { name: 'Remove Custom Realm' }));
    await act(async () => {});
    expect(fake.app.RemoveCustomRealm).toHaveBeenCalledWith('custom-home');
    expect(select.value).toBe('alpha');
    expect(screen.queryByRole('button', { name: 'Remove Custom Realm' })).toBeNull();

    fireEvent.change(select, { target: { value: 'beta' } });
    expect(within(testId('realm-strip')).getByText('beta')).toBeTruthy();
  });

  it('names in the list the realm the strip shows when the stored selection is gone', async () => {
    installFakeLauncher({ settings: storedSettings({ selected_realm: 'gone' }) });
    await renderApp();
    const select = screen.getByLabelText('SERVER') as HTMLSelectElement;
    expect(select.value).toBe('alpha');
    expect(select.selectedOptions[0].textContent).toBe('alpha (EU) 45ms');
    expect(within(testId('realm-strip')).getByText('alpha')).toBeTruthy();
    expect(screen.queryByTestId('remove-realm')).toBeNull();
  });

  it('asks for the territories only on the stored domain, once it is known', async () => {
    const fake = installFakeLauncher();
    let answer!: (settings: UserSettings) => void;
    fake.app.GetSettings.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    await renderApp();
    expect(fetch).not.toHaveBeenCalled();
    expect(screen.getByText('FETCHING DATA...')).toBeTruthy();

    await act(async () => answer(storedSettings()));
    // The stored domain answers 404 here, so the page's own origin is asked next.
    const asked = new Set(vi.mocked(fetch).mock.calls.map(([url]) => String(url)));
    expect([...asked]).toEqual(['http://play.example.net/launcher/territories.json', '/territories.json']);
  });

  it('stands in empty texts before a configuration arrives', async () => {
    const fake = installFakeLauncher();
    fake.app.FetchConfig.mockReturnValue(new Promise(() => {}));
    await renderApp();
    expect(screen.getByText('No news announcements available.')).toBeTruthy();
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(screen.queryByTestId('realm-strip')).toBeNull();
  });

  it('lists news with promo titles in yellow and opens cards that carry a link', async () => {
    const news: NewsItem[] = [
      { id: '1', title: 'Double XP', category: 'Weekend PROMO', date: 'May 2', summary: 'All weekend.', action_url: 'https://example.net/xp' },
      { id: '2', title: 'Patch notes', category: 'update', date: 'May 1', summary: 'Fixes.' },
    ];
    const fake = installFakeLauncher();
    fake.app.FetchConfig.mockResolvedValue(remoteConfig([realm('alpha')], { news }));
    await renderApp();

    const cards = screen.getAllByTestId('news-card');
    expect(cards.map((card) => card.textContent)).toEqual([
      'Double XPMay 2All weekend. Read More ',
      'Patch notesMay 1Fixes.',
    ]);
    expect(within(cards[0]).getByText('Double XP').style.color).toBe('var(--color-yellow)');
    expect(within(cards[1]).getByText('Patch notes').style.color).toBe('rgb(56, 189, 248)');

    const link = screen.getByRole('button', { name: /Double XP/ });
    fireEvent.click(link);
    fireEvent.keyDown(link, { key: 'Enter' });
    fireEvent.keyDown(link, { key: ' ' });
    fireEvent.keyDown(link, { key: 'a' });
    fireEvent.click(cards[1]);
    expect(fake.app.OpenExternalURL.mock.calls).toEqual([
      ['https://example.net/xp'],
      ['https://example.net/xp'],
      ['https://example.net/xp'],
    ]);
    expect(cards[1].getAttribute('tabindex')).toBeNull();
  });

  it('lists every entry of lists that repeat an id, through a reload', async () => {
    const consoleError = vi.spyOn(console, 'error');
    const twice = (id: string): NewsItem => ({ id, title: `News ${id}`, category: '', date: '', summary: '' });
    const fake = installFakeLauncher();
    fake.app.FetchConfig.mockResolvedValue(
      remoteConfig([realm('alpha'), realm('alpha', { name: 'alpha again' }), realm('beta')], {
        news: [twice('1'), { ...twice('1'), title: 'News 1 again' }, twice('2')],
      }),
    );
    await renderApp();
    fake.app.FetchConfig.mockResolvedValue(
      remoteConfig([realm('beta'), realm('alpha', { name: 'alpha again' }), realm('alpha')], {
        news: [twice('2'), twice('1'), { ...twice('1'), title: 'News 1 again' }],
      }),
    );
    await act(() => screen.getByRole('button', { name: /Refresh Config & Realms/ }).click());
    await act(async () => {});

    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([
      'beta (EU) 45ms', 'alpha again (EU) 45ms', 'alpha (EU) 45ms',
    ]);
    expect(screen.getAllByTestId('news-card').map((card) => card.textContent)).toEqual(['News 2', 'News 1', 'News 1 again']);
    expect(consoleError.mock.calls.filter(([message]) => String(message).includes('same key'))).toEqual([]);
  });

  it.each([
    { status: 'checking', disabled: false, label: 'PLAY' },
    { status: 'patching', disabled: true, label: 'PATCHING...' },
    { status: 'ready', disabled: false, label: 'PLAY' },
    { status: 'error', disabled: false, label: 'PLAY' },
  ])('PLAY while $status', async ({ status, disabled, label }) => {
    const fake = installFakeLauncher();
    await renderApp();
    act(() => fake.shell.emit('patch_progress', progress(status, 'x', 50)));
    const play = testId('play-button') as HTMLButtonElement;
    expect(play.disabled).toBe(disabled);
    expect(play.textContent).toBe(label);
    fireEvent.click(play);
    await act(async () => {});
    expect(fake.app.LaunchGameClient).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });

  it('draws the progress line and bar from each event', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    expect(testId('patch-message').textContent).toBe('Your version is up to date.');

    act(() => fake.shell.emit('patch_progress', progress('patching', 'Downloading a.pak', 41.6, 2.345)));
    expect(testId('patch-detail').textContent).toBe('2.3 MB/s - 42%');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('42');
    expect(testId('patch-progress').style.width).toBe('41.6%');

    act(() => fake.shell.emit('patch_progress', progress('error', 'Failed to fetch manifest', 0)));
    expect(testId('patch-message').textContent).toBe('Failed to fetch manifest');
    expect(testId('patch-detail').textContent).toBe('');
    expect(testId('patch-progress').style.width).toBe('100%');
    expect(testId('patch-progress').classList.contains('error')).toBe(true);

    act(() => fake.shell.emit('patch_progress', progress('ready', '', 100)));
    expect(testId('patch-message').textContent).toBe('Your version is up to date.');
    expect(testId('patch-message').classList.contains('error')).toBe(false);
  });

  it('keeps a long failure line readable whole: it wraps and carries its text as a tooltip', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    const failure =
      'Failed to download binaries/zvrender.dll: transfer closed with 421337 bytes remaining to read (after 3 attempts)';
    act(() => fake.shell.emit('patch_progress', progress('error', failure, 0)));
    const line = testId('patch-message');
    expect(line.textContent).toBe(failure);
    expect(line.getAttribute('title')).toBe(failure);
    expect(line.classList.contains('error')).toBe(true);
    expect(screen.getByRole('progressbar', { name: failure })).toBeTruthy();
  });

  it('spins the refresh button for 750 ms and refreshes; header buttons never drag the window', async () => {
    const fake = installFakeLauncher();
    const view = await renderApp();
    vi.useFakeTimers();
    fake.app.FetchConfig.mockClear();
    const refresh = screen.getByRole('button', { name: /Refresh Config & Realms/ });
    fireEvent.click(refresh);
    expect(refresh.classList.contains('refreshing')).toBe(true);
    expect(refresh.querySelector('.spin-anim')).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(749));
    expect(refresh.classList.contains('refreshing')).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(refresh.classList.contains('refreshing')).toBe(false);
    expect(fake.app.FetchConfig).toHaveBeenCalledWith('http://play.example.net');

    for (const button of view.container.querySelectorAll('.launcher-header button')) {
      expect(button.closest('.no-drag')).not.toBeNull();
    }
  });

  it('passes the footer and window buttons to the launcher', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    fireEvent.click(screen.getByRole('button', { name: 'DISCORD' }));
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(fake.app.OpenExternalURL).toHaveBeenCalledWith(expect.stringMatching(/^https:\/\//));
    expect(fake.app.MinimizeWindow).toHaveBeenCalledOnce();
    expect(fake.app.CloseWindow).toHaveBeenCalledOnce();
  });

  it('runs in a plain browser on the sample configuration', async () => {
    await renderApp();
    expect(testId('launcher-version').parentElement!.textContent).toBe('not provided');
    expect(screen.getByText('[Mock Info] This is hardcoded news')).toBeTruthy();
    // The default selection names no sample realm, so the first one is chosen.
    const select = screen.getByLabelText('SERVER') as HTMLSelectElement;
    expect(select.value).toBe('realm-mock');
    expect(within(select).getByRole('option', { name: 'Mock [EU] (EU) 24ms' })).toBeTruthy();
    expect(within(testId('realm-strip')).getByText('Mock [EU]')).toBeTruthy();
  });
});
