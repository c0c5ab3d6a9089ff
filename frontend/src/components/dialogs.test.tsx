import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { GameVersionStatus, Realm, UserSettings } from '../bridge/types';
import { App } from '../App';
import { Dialog } from './Dialog';
import { backendSays, installFakeLauncher, realm, remoteConfig, storedSettings } from '../test/fixtures';

async function renderApp() {
  render(<App />);
  await act(async () => {});
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement & HTMLSelectElement;
const settle = () => act(async () => {});

async function openSettings() {
  fireEvent.click(screen.getByRole('button', { name: 'OPTIONS' }));
  await settle();
  return within(screen.getByRole('dialog', { name: 'Launcher & Game Settings' }));
}

describe('settings dialog', () => {
  it('opens only once the stored settings are in, so it never saves the page defaults', async () => {
    const fake = installFakeLauncher();
    let answer!: (settings: UserSettings) => void;
    fake.app.GetSettings.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    await renderApp();
    const options = screen.getByRole('button', { name: 'OPTIONS' }) as HTMLButtonElement;
    expect(options.disabled).toBe(true);
    fireEvent.click(options);
    expect(screen.queryByRole('dialog')).toBeNull();

    await act(async () => answer(storedSettings({ custom_realms: [realm('custom-home', { is_custom: true })] })));
    expect(options.disabled).toBe(false);
    const dialog = await openSettings();
    expect(field('Remote Config Domain URL:').value).toBe('play.example.net');
    fireEvent.click(dialog.getByRole('button', { name: 'Save Preferences' }));
    await settle();
    expect(fake.stored()).toMatchObject({ config_domain: 'play.example.net', custom_realms: [{ id: 'custom-home' }] });
  });

  it('edits a copy and saves it, refreshing from the new domain at once', async () => {
    const fake = installFakeLauncher({ settings: storedSettings({ resolution_x: 1366, resolution_y: 768 }) });
    await renderApp();
    fake.app.CheckGameVersion.mockClear();
    const dialog = await openSettings();
    expect(fake.app.CheckGameVersion).toHaveBeenCalledOnce();

    // A resolution the list lacks shows no entry until one is picked.
    expect(field('Resolution:').selectedOptions[0].textContent).toBe('');
    fireEvent.change(field('Resolution:'), { target: { value: '1920x1080' } });
    fireEvent.change(field('Remote Config Domain URL:'), { target: { value: 'new.example.net' } });
    fireEvent.click(field('Windowed Mode'));
    fireEvent.click(dialog.getByRole('button', { name: 'Save Preferences' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await settle();

    expect(fake.app.SaveSettings).toHaveBeenCalledWith(
      expect.objectContaining({ config_domain: 'new.example.net', resolution_x: 1920, resolution_y: 1080, windowed: false }),
    );
    expect(fake.app.FetchConfig).toHaveBeenLastCalledWith('http://new.example.net');
    expect(screen.getByTestId('settings-config-domain').textContent).toBe('new.example.net');
  });

  it('submits with Enter in a text field and drops the copy on Cancel, X or Escape', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    const user = userEvent.setup();

    for (const close of ['Cancel', 'Close dialog', 'Escape']) {
      await user.click(screen.getByRole('button', { name: 'OPTIONS' }));
      await user.clear(field('Game Directory:'));
      await user.type(field('Game Directory:'), 'E:\\Elsewhere');
      if (close === 'Escape') await user.keyboard('{Escape}');
      else await user.click(screen.getByRole('button', { name: close }));
      expect(screen.queryByRole('dialog')).toBeNull();
    }
    expect(fake.app.SaveSettings).not.toHaveBeenCalled();
    // Focus goes back to the button that opened the dialog.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'OPTIONS' }));

    await openSettings();
    expect(field('Game Directory:').value).toBe('C:\\Games\\Zentrovane');
    await user.type(field('Game Directory:'), '2{Enter}');
    await settle();
    expect(fake.app.SaveSettings).toHaveBeenCalledWith(expect.objectContaining({ game_directory: 'C:\\Games\\Zentrovane2' }));
  });

  it('Browse keeps the chosen folder, restores other unsaved edits, and stays after Cancel', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    const dialog = await openSettings();
    fireEvent.change(field('Remote Config Domain URL:'), { target: { value: 'typed.example.net' } });
    const browse = dialog.getByRole('button', { name: 'Browse' });
    browse.focus();
    fireEvent.click(browse);
    await settle();
    expect(field('Remote Config Domain URL:').value).toBe('play.example.net');
    expect(field('Game Directory:').value).toBe('D:\\Zentrovane');
    // The fresh copy fills the same form: the keyboard stays where it was.
    expect(document.activeElement).toBe(browse);

    fireEvent.click(dialog.getByRole('button', { name: 'Cancel' }));
    await openSettings();
    expect(field('Game Directory:').value).toBe('D:\\Zentrovane');
    expect(fake.app.SaveSettings).not.toHaveBeenCalled();
  });

  it("keeps the player's realm through a save while the community is unreachable", async () => {
    const fake = installFakeLauncher({ settings: storedSettings({ selected_realm: 'beta' }) });
    // What the launcher shows in the community's place: its built-in list, without the player's realm.
    const builtIn = remoteConfig([realm('realm-mock', { name: 'Mock Server Name', host: '127.0.0.1', port: 28000 })]);
    let reachable = false;
    fake.app.FetchConfig.mockImplementation(async () => (reachable ? remoteConfig([realm('alpha'), realm('beta')]) : builtIn));
    await renderApp();

    // The built-in realm stands in on the window and for PLAY.
    expect(field('SERVER').value).toBe('realm-mock');
    fireEvent.click(screen.getByRole('button', { name: 'PLAY' }));
    await settle();
    expect(fake.app.LaunchGameClient).toHaveBeenCalledWith('realm-mock');

    const dialog = await openSettings();
    fireEvent.click(field('Windowed Mode'));
    fireEvent.click(dialog.getByRole('button', { name: 'Save Preferences' }));
    await settle();
    expect(fake.stored()).toMatchObject({ windowed: false, selected_realm: 'beta' });
    expect(field('SERVER').value).toBe('realm-mock');

    reachable = true;
    fireEvent.click(screen.getByRole('button', { name: /Refresh Config & Realms/ }));
    await settle();
    expect(field('SERVER').value).toBe('beta');
  });

  it('starts a launcher update check without saving', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    const dialog = await openSettings();
    fake.app.CheckUpdate.mockClear();
    fireEvent.click(dialog.getByRole('button', { name: 'Check for Launcher Updates' }));
    await settle();
    expect(fake.app.CheckUpdate).toHaveBeenCalledOnce();
    expect(fake.app.SaveSettings).not.toHaveBeenCalled();
  });

  it.each<{ status: GameVersionStatus; border: string; state: string; required: boolean; message: boolean }>([
    {
      status: { installed_version: '7', expected_version: '', match: true, message: 'ok' },
      border: 'rgb(16, 185, 129)', state: 'Client Version Matched', required: false, message: false,
    },
    {
      status: { installed_version: 'Unknown', expected_version: '7', match: false, message: 'Client not found.' },
      border: 'rgb(245, 158, 11)', state: 'Version Mismatch Warning', required: true, message: true,
    },
  ])('shows the build check: $state', async ({ status, border, state, required, message }) => {
    const fake = installFakeLauncher();
    fake.app.CheckGameVersion.mockResolvedValue(status);
    await renderApp();
    await openSettings();
    const box = screen.getByTestId('version-box');
    expect(box.style.borderColor).toBe(border);
    expect(within(box).getByText(state)).toBeTruthy();
    expect(box.textContent).toContain(`Installed (build_version.dat): ${status.installed_version}`);
    expect(box.textContent!.includes('Required Server Version: 7')).toBe(required);
    expect(box.textContent!.includes(status.message)).toBe(message);
  });
});

describe('dialogs over each other', () => {
  const link: Realm = realm('custom-friends-7777', { name: 'Friends', host: 'friends.example.net', port: 7777 });

  it('keeps a link that arrives while the settings are open until they close', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'OPTIONS' }));
    await user.clear(field('Remote Config Domain URL:'));
    await user.type(field('Remote Config Domain URL:'), 'typed.example.net');

    act(() => fake.shell.emit('deeplink:received', link));
    expect(screen.getAllByRole('dialog').map((d) => d.getAttribute('data-testid'))).toEqual(['settings-dialog']);
    expect(field('Remote Config Domain URL:').value).toBe('typed.example.net');

    await user.keyboard('{Escape}');
    expect(screen.getByRole('dialog', { name: 'Confirm Custom Realm' })).toBeTruthy();
    expect(field('Host Address / IP').value).toBe('friends.example.net');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.app.SaveSettings).not.toHaveBeenCalled();
  });

  it('lets only the top dialog answer Escape and Tab', async () => {
    const cancels: string[] = [];
    render(
      <>
        <Dialog className="below" title="Below" onCancel={() => cancels.push('below')}>
          <input aria-label="below field" />
        </Dialog>
        <Dialog className="above" title="Above" onCancel={() => cancels.push('above')}>
          <input aria-label="above field" />
        </Dialog>
      </>,
    );
    const user = userEvent.setup();
    const above = screen.getByRole('dialog', { name: 'Above' });
    for (let i = 0; i < 4; i++) {
      await user.tab();
      expect(above.contains(document.activeElement)).toBe(true);
    }
    await user.keyboard('{Escape}');
    expect(cancels).toEqual(['above']);
  });
});

const addRealmButton = () => screen.getByRole('button', { name: 'Add Custom Realm Server' });

describe('custom realm dialog', () => {
  it('adds a realm typed by hand and selects it', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    fireEvent.click(addRealmButton());
    const dialog = within(screen.getByRole('dialog', { name: 'Add Custom Realm Server' }));
    expect(field('Port').value).toBe('28000');
    expect(field('Region').value).toBe('--');
    expect(dialog.getByText('Verify Information')).toBeTruthy();
    expect(screen.queryByTestId('duplicate-notice')).toBeNull();

    fireEvent.change(field('Server Name'), { target: { value: 'Home' } });
    fireEvent.change(field('Host Address / IP'), { target: { value: '10.0.0.5' } });
    fireEvent.change(field('Port'), { target: { value: '7777' } });
    fireEvent.change(field('Region'), { target: { value: 'Local' } });
    fireEvent.click(dialog.getByRole('button', { name: 'Add & Select Server' }));
    await settle();

    expect(fake.app.AddCustomRealm).toHaveBeenCalledWith({
      id: 'custom-10-0-0-5-7777', name: 'Home', host: '10.0.0.5', port: 7777,
      status: 'online', region: 'Local', description: '', is_custom: true,
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(field('SERVER').value).toBe('custom-10-0-0-5-7777');
    expect(screen.getByRole('button', { name: 'Remove Custom Realm' })).toBeTruthy();
  });

  it('shows itself busy while the realm is stored, then closes before the reload', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    let stored!: () => void;
    const store = fake.app.AddCustomRealm.getMockImplementation()!;
    fake.app.AddCustomRealm.mockImplementationOnce((r) => new Promise((done) => (stored = () => done(store(r)))));
    let reloaded!: () => void;
    const reload = fake.app.FetchConfig.getMockImplementation()!;
    fake.app.FetchConfig.mockImplementationOnce((d) => new Promise((done) => (reloaded = () => done(reload(d)))));

    fireEvent.click(addRealmButton());
    fireEvent.change(field('Server Name'), { target: { value: 'Home' } });
    fireEvent.change(field('Host Address / IP'), { target: { value: '10.0.0.5' } });
    const submit = screen.getByRole('button', { name: 'Add & Select Server' }) as HTMLButtonElement;
    fireEvent.click(submit);
    await settle();
    expect(submit.disabled).toBe(true);
    expect(submit.closest('form')!.getAttribute('aria-busy')).toBe('true');
    fireEvent.submit(submit.closest('form')!);
    expect(fake.app.AddCustomRealm).toHaveBeenCalledOnce();

    await act(async () => stored());
    // Closed while the reload still runs: no refill of the typed fields, no open Submit.
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.app.FetchConfig).toHaveBeenCalledTimes(2);
    await act(async () => reloaded());
    expect(field('SERVER').value).toBe('custom-10-0-0-5-28000');
  });

  it('keeps a link that arrives while a realm is being stored', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    let stored!: () => void;
    const store = fake.app.AddCustomRealm.getMockImplementation()!;
    fake.app.AddCustomRealm.mockImplementationOnce((r) => new Promise((done) => (stored = () => done(store(r)))));

    act(() => fake.shell.emit('deeplink:received', realm('custom-first-1', { name: 'First', host: 'first.example.net', port: 1 })));
    fireEvent.click(screen.getByRole('button', { name: 'Add & Select Server' }));
    await settle();
    act(() => fake.shell.emit('deeplink:received', realm('custom-second-2', { name: 'Second', host: 'second.example.net', port: 2 })));
    await act(async () => stored());
    await settle();

    expect(fake.app.AddCustomRealm).toHaveBeenCalledWith(expect.objectContaining({ id: 'custom-first-1' }));
    expect(screen.getByRole('dialog', { name: 'Confirm Custom Realm' })).toBeTruthy();
    expect(field('Host Address / IP').value).toBe('second.example.net');
    expect((screen.getByRole('button', { name: 'Add & Select Server' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    { case: 'a host with a port', host: '10.0.0.5:28000', said: backendSays.AddCustomRealm.hostWithPort, besideHost: true },
    { case: 'a host with a blank', host: 'my realm.example', said: backendSays.AddCustomRealm.hostWithBlank, besideHost: true },
    { case: 'an id a community realm has', host: '10.0.0.7', said: backendSays.AddCustomRealm.communityId, besideHost: false },
    { case: 'settings it cannot store', host: '10.0.0.5', said: backendSays.AddCustomRealm.unwritable, besideHost: false },
  ])('stays open with the reason when the back end refuses $case', async ({ host, said, besideHost }) => {
    const fake = installFakeLauncher();
    await renderApp();
    const store = fake.app.AddCustomRealm.getMockImplementation()!;
    fake.app.AddCustomRealm.mockResolvedValueOnce(said);
    fireEvent.click(addRealmButton());
    fireEvent.change(field('Server Name'), { target: { value: 'Home' } });
    fireEvent.change(field('Host Address / IP'), { target: { value: host } });
    fireEvent.click(screen.getByRole('button', { name: 'Add & Select Server' }));
    await settle();

    const dialog = within(screen.getByRole('dialog', { name: 'Add Custom Realm Server' }));
    expect(dialog.getByRole('alert').textContent).toBe(said);
    const hostField = field('Host Address / IP');
    expect(hostField.value).toBe(host);
    expect(hostField.getAttribute('aria-invalid')).toBe(besideHost ? 'true' : null);
    expect(hostField.getAttribute('aria-describedby') === dialog.getByRole('alert').id).toBe(besideHost);
    // Nothing pretends the realm was stored: no selection of it, no reload.
    expect(field('SERVER').value).toBe('alpha');
    expect(fake.app.FetchConfig).toHaveBeenCalledOnce();

    fake.app.AddCustomRealm.mockImplementationOnce(store);
    fireEvent.change(field('Host Address / IP'), { target: { value: '10.0.0.9' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add & Select Server' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(field('SERVER').value).toBe('custom-10-0-0-9-28000');
  });

  it.each([
    { case: 'port 0', port: '0' },
    { case: 'port 65536', port: '65536' },
    { case: 'an empty port', port: '' },
  ])('refuses $case', async ({ port }) => {
    const fake = installFakeLauncher();
    await renderApp();
    fireEvent.click(addRealmButton());
    fireEvent.change(field('Server Name'), { target: { value: 'Home' } });
    fireEvent.change(field('Host Address / IP'), { target: { value: '10.0.0.5' } });
    fireEvent.change(field('Port'), { target: { value: port } });
    fireEvent.click(screen.getByRole('button', { name: 'Add & Select Server' }));
    await settle();
    expect(fake.app.AddCustomRealm).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  const friends: Realm = realm('custom-play-7777', {
    name: 'Friends', host: 'ALPHA.example.net', port: 28000, region: 'Custom', description: '',
  });

  it('confirms a link realm that matches a listed custom realm as an update', async () => {
    const mine = realm('custom-mine', { name: 'Mine', host: 'ALPHA.example.net', port: 28000, is_custom: true });
    const fake = installFakeLauncher({ settings: storedSettings({ custom_realms: [mine] }) });
    fake.app.ConsumePendingDeeplink.mockResolvedValue(friends);
    await renderApp();
    const dialog = within(screen.getByRole('dialog', { name: 'Confirm Custom Realm' }));
    expect(dialog.getByTestId('duplicate-notice').textContent).toBe(
      'Matches existing server "Mine". Submitting will update its settings.',
    );
    expect(field('Region').value).toBe('Custom');
    fireEvent.click(dialog.getByRole('button', { name: 'Update & Select Server' }));
    await settle();
    expect(fake.app.AddCustomRealm).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'custom-play-7777', region: 'Custom', host: 'ALPHA.example.net' }),
    );
    // The stored realm at that address was replaced, not joined by a second.
    expect(fake.stored().custom_realms?.map((r) => r.id)).toEqual(['custom-play-7777']);
  });

  it('promises no update when only a community realm has the address', async () => {
    const fake = installFakeLauncher();
    fake.app.ConsumePendingDeeplink.mockResolvedValue(friends);
    await renderApp();
    const dialog = within(screen.getByRole('dialog', { name: 'Confirm Custom Realm' }));
    expect(dialog.queryByTestId('duplicate-notice')).toBeNull();
    fireEvent.click(dialog.getByRole('button', { name: 'Add & Select Server' }));
    await settle();
    // The community realm stays and the link's realm is added beside it.
    expect(fake.stored().custom_realms?.map((r) => r.id)).toEqual(['custom-play-7777']);
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual([
      'alpha (EU) 45ms', 'beta (EU) 45ms', '[--] Friends (Custom) 45ms',
    ]);
  });

  it('stores nothing for a cancelled link and fills again when another arrives while open', async () => {
    const fake = installFakeLauncher();
    await renderApp();
    act(() => fake.shell.emit('deeplink:received', friends));
    fireEvent.change(field('Server Name'), { target: { value: 'edited' } });

    const other = realm('custom-other-9', { name: 'Other', host: 'other.example.net', port: 9 });
    act(() => fake.shell.emit('deeplink:received', other));
    expect(field('Server Name').value).toBe('Other');
    expect(field('Host Address / IP').value).toBe('other.example.net');
    expect(screen.queryByTestId('duplicate-notice')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.app.AddCustomRealm).not.toHaveBeenCalled();
    expect(fake.stored().custom_realms).toBeUndefined();
  });

  it('keeps Tab inside the dialog', async () => {
    installFakeLauncher();
    await renderApp();
    fireEvent.click(addRealmButton());
    const user = userEvent.setup();
    const dialog = screen.getByRole('dialog');
    expect(document.activeElement).toBe(field('Server Name'));
    for (let i = 0; i < 12; i++) {
      await user.tab();
      expect(dialog.contains(document.activeElement)).toBe(true);
    }
    await user.tab({ shift: true });
    expect(dialog.contains(document.activeElement)).toBe(true);

    // Focus that left the dialog (a press on the backdrop, a script) comes back with Tab,
    // and Escape still cancels.
    (document.activeElement as HTMLElement).blur();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close dialog' }));
    (document.activeElement as HTMLElement).blur();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
