import { act, renderHook, waitFor } from '@testing-library/react';
import { StrictMode, type ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import type { Realm } from '../bridge/types';
import { getFallbackConfig } from '../services/backendService';
import { DEFAULT_PROGRESS, DEFAULT_SETTINGS } from '../state/defaults';
import { backendSays, installFakeLauncher, progressEvent, realm, remoteConfig, storedSettings } from '../test/fixtures';
import { useLauncherState } from './useLauncherState';

const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;

// Renders the hook the way the page does and lets the start-up sequence finish.
async function start() {
  const hook = renderHook(() => useLauncherState(), { wrapper: strict });
  await act(async () => {});
  return hook;
}

const deeplinkRealm = realm('custom-play-example-net-7777', {
  name: 'Friends',
  host: 'play.example.net',
  port: 7777,
  region: 'Custom',
  is_custom: true,
});

const progress = (status: string, message: string) => progressEvent(status, message, 30);

describe('useLauncherState start-up', () => {
  it('runs its sequence once under StrictMode, in order, and selects the first realm', async () => {
    const fake = installFakeLauncher();
    const { result } = await start();

    // The link kept for the page is taken as soon as it listens for more.
    expect(fake.calls.filter((name) => name !== 'GetRealmsPings')).toEqual([
      'ConsumePendingDeeplink',
      'GetLauncherVersion',
      'GetSettings',
      'CheckGameVersion',
      'FetchConfig',
      'StartPatching',
      'CheckUpdate',
    ]);
    expect(fake.app.FetchConfig).toHaveBeenCalledWith('http://play.example.net');
    expect(result.current.launcherVersion).toBe('0.1.11');
    expect(result.current.selectedRealm).toBe('alpha');
    expect(result.current.config?.realms?.map((r) => r.id)).toEqual(['alpha', 'beta']);
    expect(result.current.versionStatus?.match).toBe(true);
    expect(result.current.realmPings).toEqual({ alpha: 45, beta: 45 });
    expect(result.current.isAddRealmModalOpen).toBe(false);
    // One subscription per event survives StrictMode's second start.
    expect(fake.shell.listeners('patch_progress')).toBe(1);
    expect(fake.shell.listeners('deeplink:received')).toBe(1);
  });

  it.each([
    { case: 'a stored selection that no realm has', selected: 'gone', shown: 'alpha' },
    { case: 'a stored selection', selected: 'beta', shown: 'beta' },
  ])('for $case shows $shown, launches it and keeps the choice', async ({ selected, shown }) => {
    const fake = installFakeLauncher({ settings: storedSettings({ selected_realm: selected }) });
    const { result } = await start();
    expect(result.current.selectedRealm).toBe(shown);
    expect(result.current.settings.selected_realm).toBe(selected);
    await act(() => result.current.handleLaunchGame());
    expect(fake.app.LaunchGameClient).toHaveBeenCalledWith(shown);
  });

  it.each([
    { case: 'no settings', settings: null, domain: 'http://127.0.0.1:8088' },
    { case: 'an empty domain', settings: storedSettings({ config_domain: '' }), domain: 'http://127.0.0.1:8088' },
    { case: 'an https domain', settings: storedSettings({ config_domain: ' HTTPS://a.b ' }), domain: 'HTTPS://a.b' },
  ])('fetches the configuration for $case from $domain', async ({ settings, domain }) => {
    const fake = installFakeLauncher();
    fake.app.GetSettings.mockResolvedValue(settings as never);
    const { result } = await start();
    expect(fake.app.FetchConfig).toHaveBeenCalledWith(domain);
    // Without loaded settings the page's own defaults stay; the list's first realm is shown.
    if (!settings) {
      expect(result.current.settings).toEqual(DEFAULT_SETTINGS);
      expect(result.current.selectedRealm).toBe('alpha');
    }
  });

  it('still starts the patch check, update check and deeplink step for a configuration without realms', async () => {
    const fake = installFakeLauncher({ realms: null });
    fake.app.ConsumePendingDeeplink.mockResolvedValue(deeplinkRealm);
    const { result } = await start();
    expect(fake.app.StartPatching).toHaveBeenCalledOnce();
    expect(fake.app.CheckUpdate).toHaveBeenCalledOnce();
    expect(result.current.settings.selected_realm).toBe('');
    expect(result.current.pendingCustomRealm).toEqual(deeplinkRealm);
    expect(result.current.isAddRealmModalOpen).toBe(true);
    expect(fake.app.GetRealmsPings).not.toHaveBeenCalled();
  });

  it('stops at a failed call, logs it, and still follows events and links', async () => {
    const fake = installFakeLauncher();
    const failure = new Error('bridge down');
    fake.app.FetchConfig.mockRejectedValue(failure);
    fake.app.ConsumePendingDeeplink.mockResolvedValue(deeplinkRealm);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = await start();

    expect(consoleError).toHaveBeenCalledWith('Failed to init launcher backend:', failure);
    expect(fake.app.StartPatching).not.toHaveBeenCalled();
    expect(result.current.config).toBeNull();

    act(() => fake.shell.emit('patch_progress', progress('checking', 'Verifying local game files...')));
    expect(result.current.patchProgress.message).toBe('Verifying local game files...');
    // The link the back end kept for the page does not wait for the start-up to succeed.
    expect(result.current.pendingCustomRealm).toEqual(deeplinkRealm);
    expect(result.current.isAddRealmModalOpen).toBe(true);
  });

  it('runs on sample data in a plain browser', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { result } = await start();
    expect(result.current.launcherVersion).toBe('not provided');
    expect(result.current.config).toEqual(getFallbackConfig());
    expect(result.current.settings).toEqual(DEFAULT_SETTINGS);
    expect(result.current.selectedRealm).toBe('realm-mock');
    expect(result.current.realmPings).toEqual({ 'realm-mock': 24 });

    await act(() => result.current.handleLaunchGame());
    expect(alert).toHaveBeenCalledWith('[Demo] Launching Zentrovane client connecting to realm: realm-mock');
  });
});

describe('useLauncherState events', () => {
  it('replaces the progress record whole and opens the realm dialog for a forwarded link', async () => {
    const fake = installFakeLauncher();
    const { result } = await start();
    expect(result.current.patchProgress).toEqual(DEFAULT_PROGRESS);

    const event = progress('patching', 'Downloading data/a.pak');
    act(() => fake.shell.emit('patch_progress', event));
    expect(result.current.patchProgress).toEqual(event);

    act(() => fake.shell.emit('deeplink:received', deeplinkRealm));
    expect(result.current.pendingCustomRealm).toEqual(deeplinkRealm);
    expect(result.current.isAddRealmModalOpen).toBe(true);

    act(() => result.current.handleCloseAddRealmModal());
    expect(result.current.isAddRealmModalOpen).toBe(false);
    expect(result.current.pendingCustomRealm).toBeNull();
  });
});

describe('useLauncherState refresh', () => {
  it.each([
    { given: undefined, asked: 'http://play.example.net' },
    { given: '   ', asked: 'http://play.example.net' },
    { given: 'other.example.net:81', asked: 'http://other.example.net:81' },
  ])('refreshes from $asked when given $given, restarting the checks', async ({ given, asked }) => {
    const fake = installFakeLauncher();
    const { result } = await start();
    fake.calls.length = 0;
    await act(() => result.current.handleRefreshConfig(given));
    expect(fake.app.FetchConfig).toHaveBeenLastCalledWith(asked);
    expect(fake.calls).toEqual(
      expect.arrayContaining(['FetchConfig', 'StartPatching', 'CheckUpdate', 'CheckGameVersion']),
    );
  });

  it('keeps a selection the refreshed list has, else shows its first realm, and logs a failure', async () => {
    const fake = installFakeLauncher({ realms: null });
    const { result } = await start();
    expect(result.current.selectedRealm).toBe('');

    fake.app.FetchConfig.mockResolvedValue(remoteConfig([realm('gamma'), realm('delta')]));
    await act(() => result.current.handleRefreshConfig());
    expect(result.current.selectedRealm).toBe('gamma');

    act(() => result.current.handleSelectRealm('delta'));
    fake.app.FetchConfig.mockResolvedValue(remoteConfig([realm('gamma'), realm('delta')]));
    await act(() => result.current.handleRefreshConfig());
    expect(result.current.selectedRealm).toBe('delta');

    // The community renamed the selected realm: PLAY must not send the old id,
    // and a save must not make the stand-in the player's choice.
    fake.app.FetchConfig.mockResolvedValue(remoteConfig([realm('epsilon')]));
    await act(() => result.current.handleRefreshConfig());
    expect(result.current.selectedRealm).toBe('epsilon');
    expect(result.current.settings.selected_realm).toBe('delta');
    await act(() => result.current.handleLaunchGame());
    expect(fake.app.LaunchGameClient).toHaveBeenLastCalledWith('epsilon');

    // An empty list has nothing to stand in: the choice is what there is.
    fake.app.FetchConfig.mockResolvedValue(remoteConfig([]));
    await act(() => result.current.handleRefreshConfig());
    expect(result.current.selectedRealm).toBe('delta');

    fake.app.FetchConfig.mockResolvedValue(remoteConfig([realm('delta')]));
    await act(() => result.current.handleRefreshConfig());
    expect(result.current.config?.realms?.map((r) => r.id)).toEqual(['delta']);

    const failure = new Error('offline');
    fake.app.FetchConfig.mockRejectedValue(failure);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    await act(() => result.current.handleRefreshConfig());
    expect(consoleError).toHaveBeenCalledWith('Failed to refresh config:', failure);
    expect(result.current.config?.realms?.map((r) => r.id)).toEqual(['delta']);
  });
});

describe('useLauncherState launcher update check', () => {
  const offer = {
    has_update: true,
    current_version: '0.1.11',
    latest_version: '0.2.0',
    download_url: 'http://x/zv.exe',
    mandatory_update: false,
    message: '',
  };

  async function startWithOffer() {
    const fake = installFakeLauncher();
    fake.app.CheckUpdate.mockResolvedValue(offer);
    vi.spyOn(console, 'debug').mockImplementation(() => {});
    const hook = await start();
    return { fake, result: hook.result };
  }

  it('asks with the brand title and does nothing more on no', async () => {
    const { fake, result } = await startWithOffer();
    expect(fake.app.ShowQuestionDialog).toHaveBeenCalledWith(
      'Zentrovane:Iron Tide',
      'A new version of the ZV Emulator Launcher (v0.2.0) is available!\n\nWould you like to download and install the update now?',
    );
    expect(fake.app.UpdateLauncher).not.toHaveBeenCalled();
    expect(result.current.patchProgress).toEqual({
      ...DEFAULT_PROGRESS,
      message: 'New launcher update (v0.2.0) is available.',
    });
  });

  it('asks once while a check is running', async () => {
    const { fake, result } = await startWithOffer();
    let answer!: (yes: boolean) => void;
    fake.app.ShowQuestionDialog.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    fake.app.ShowQuestionDialog.mockClear();

    let first!: Promise<void>;
    act(() => {
      first = result.current.checkForLauncherUpdate();
    });
    await act(async () => {});
    await act(() => result.current.checkForLauncherUpdate());
    expect(fake.app.ShowQuestionDialog).toHaveBeenCalledOnce();

    await act(async () => {
      answer(false);
      await first;
    });
    // The flag is cleared once the first check ends.
    fake.app.ShowQuestionDialog.mockResolvedValue(false);
    await act(() => result.current.checkForLauncherUpdate());
    expect(fake.app.ShowQuestionDialog).toHaveBeenCalledTimes(2);
  });

  it('shows the download while the update runs', async () => {
    const fake = installFakeLauncher();
    fake.app.CheckUpdate.mockResolvedValue(offer);
    fake.app.ShowQuestionDialog.mockResolvedValue(true);
    // A successful update ends the process: no answer ever comes.
    fake.app.UpdateLauncher.mockReturnValue(new Promise(() => {}));
    const { result } = await start();
    expect(fake.app.UpdateLauncher).toHaveBeenCalledOnce();
    expect(result.current.patchProgress).toEqual({
      status: 'patching',
      message: 'Downloading launcher update v0.2.0...',
      current_file: 'ZVEmulatorLauncher.exe.new',
      files_completed: 0,
      total_files: 1,
      bytes_downloaded: 0,
      total_bytes: 0,
      progress: 50,
      speed_mbs: 0,
    });
    expect(fake.app.ShowMessageDialog).not.toHaveBeenCalled();
  });

  it.each([
    { case: 'a failed update', answer: backendSays.UpdateLauncher.noChecksum, shown: backendSays.UpdateLauncher.noChecksum },
    { case: 'no update address', answer: backendSays.UpdateLauncher.noDownload, shown: backendSays.UpdateLauncher.noDownload },
    { case: 'a rejected call', answer: new Error('bridge gone'), shown: 'Update failed: bridge gone' },
  ])('on yes shows $case as a failure and enables PLAY again', async ({ answer, shown }) => {
    const fake = installFakeLauncher();
    fake.app.CheckUpdate.mockResolvedValue(offer);
    fake.app.ShowQuestionDialog.mockResolvedValue(true);
    if (answer instanceof Error) fake.app.UpdateLauncher.mockRejectedValue(answer);
    else fake.app.UpdateLauncher.mockResolvedValue(answer);
    const { result } = await start();

    expect(fake.app.UpdateLauncher).toHaveBeenCalledOnce();
    expect(result.current.patchProgress).toEqual({ ...DEFAULT_PROGRESS, status: 'error', message: shown, progress: 0 });
    expect(fake.app.ShowMessageDialog).toHaveBeenCalledWith('error', 'Zentrovane:Iron Tide', shown);
  });

  it('on an answer that claims a start shows it and enables PLAY again', async () => {
    const fake = installFakeLauncher();
    fake.app.CheckUpdate.mockResolvedValue(offer);
    fake.app.ShowQuestionDialog.mockResolvedValue(true);
    fake.app.UpdateLauncher.mockResolvedValue('Update initiated');
    const { result } = await start();
    expect(result.current.patchProgress).toEqual({ ...DEFAULT_PROGRESS, message: 'Update initiated' });
    expect(fake.app.ShowMessageDialog).not.toHaveBeenCalled();
  });

  it.each([
    { case: 'no update', answer: { ...offer, has_update: false } },
    { case: 'an empty version', answer: { ...offer, latest_version: '' } },
    { case: 'no answer', answer: null },
  ])('stays quiet for $case', async ({ answer }) => {
    const fake = installFakeLauncher();
    fake.app.CheckUpdate.mockResolvedValue(answer as never);
    const { result } = await start();
    expect(fake.app.ShowQuestionDialog).not.toHaveBeenCalled();
    expect(result.current.patchProgress).toEqual(DEFAULT_PROGRESS);
  });

  it('logs a failed check and allows the next one', async () => {
    const fake = installFakeLauncher();
    const failure = new Error('no route');
    fake.app.CheckUpdate.mockRejectedValueOnce(failure);
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = await start();
    expect(consoleError).toHaveBeenCalledWith('[useLauncherState] [ERROR] Failed to check launcher update:', failure);
    await act(() => result.current.checkForLauncherUpdate());
    expect(fake.app.CheckUpdate).toHaveBeenCalledTimes(2);
  });
});

describe('useLauncherState actions', () => {
  it.each([
    {
      answer: 'Error: Installed client version (6) does not match required server version (7).',
      status: 'error',
      dialog: true,
    },
    { answer: backendSays.LaunchGameClient.unknownRealm, status: 'error', dialog: true },
    { answer: backendSays.LaunchGameClient.done, status: 'ready', dialog: false },
  ])('launch answer "$answer" sets the progress line', async ({ answer, status, dialog }) => {
    const fake = installFakeLauncher();
    fake.app.LaunchGameClient.mockResolvedValue(answer);
    const { result } = await start();
    await act(() => result.current.handleLaunchGame());
    expect(fake.app.LaunchGameClient).toHaveBeenCalledWith('alpha');
    expect(result.current.patchProgress).toEqual({ ...DEFAULT_PROGRESS, status, message: answer });
    expect(fake.app.ShowMessageDialog).toHaveBeenCalledTimes(dialog ? 1 : 0);
  });

  it('launches the realm chosen on the page, which reaches the back end only with a save', async () => {
    const fake = installFakeLauncher();
    const { result } = await start();
    act(() => result.current.handleSelectRealm('beta'));
    act(() => result.current.handleSelectLanguage('DE'));
    await act(() => result.current.handleLaunchGame());
    expect(fake.app.LaunchGameClient).toHaveBeenLastCalledWith('beta');
    expect(fake.stored().selected_realm).toBe('');
    expect(fake.app.SaveSettings).not.toHaveBeenCalled();
    expect(result.current.settings.language).toBe('DE');
  });

  it('saves, then refreshes from the saved domain', async () => {
    const fake = installFakeLauncher();
    const { result } = await start();
    fake.calls.length = 0;
    const next = { ...result.current.settings, config_domain: 'new.example.net', windowed: false };
    await act(() => result.current.handleSaveSettings(next));
    expect(fake.calls.slice(0, 2)).toEqual(['SaveSettings', 'FetchConfig']);
    expect(fake.app.FetchConfig).toHaveBeenLastCalledWith('http://new.example.net');
    expect(fake.stored()).toEqual(next);
    expect(result.current.settings).toEqual(next);
  });

  it('shows a refused save and keeps the settings the back end now runs with', async () => {
    const fake = installFakeLauncher();
    fake.app.SaveSettings.mockResolvedValue(backendSays.SaveSettings.unwritable);
    const { result } = await start();
    const next = { ...result.current.settings, windowed: false };
    await act(() => result.current.handleSaveSettings(next));
    expect(fake.app.ShowMessageDialog).toHaveBeenCalledWith(
      'error',
      'Zentrovane:Iron Tide',
      backendSays.SaveSettings.unwritable,
    );
    expect(result.current.settings).toEqual(next);
  });

  it.each([
    { case: 'still being read', answer: () => new Promise<never>(() => {}) },
    { case: 'unreadable', answer: () => Promise.reject(new Error('bridge down')) },
    { case: 'not given', answer: () => Promise.resolve(null) },
  ])('saves nothing while the stored settings are $case', async ({ answer }) => {
    const fake = installFakeLauncher({ settings: storedSettings({ custom_realms: [realm('custom-home')] }) });
    fake.app.GetSettings.mockImplementationOnce(answer as never);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = await start();
    expect(result.current.settingsLoaded).toBe(false);

    await act(() => result.current.handleSaveSettings({ ...DEFAULT_SETTINGS, windowed: false }));
    expect(fake.app.SaveSettings).not.toHaveBeenCalled();
    expect(fake.stored().custom_realms).toEqual([realm('custom-home')]);
    expect(result.current.settings.windowed).toBe(true);
  });

  it('takes a chosen folder into the settings, and an empty answer as nothing', async () => {
    const fake = installFakeLauncher();
    const { result } = await start();
    let folder = '';
    await act(async () => {
      folder = await result.current.handleBrowseDir();
    });
    expect(folder).toBe('D:\\Zentrovane');
    expect(result.current.settings.game_directory).toBe('D:\\Zentrovane');

    fake.app.SelectGameDirectory.mockResolvedValue('');
    await act(async () => {
      folder = await result.current.handleBrowseDir();
    });
    expect(folder).toBe('');
    expect(result.current.settings.game_directory).toBe('D:\\Zentrovane');
  });

  it('passes window and link actions to the back end and opens the settings with a version check', async () => {
    const fake = installFakeLauncher();
    const { result } = await start();
    fake.calls.length = 0;
    act(() => {
      result.current.handleMinimize();
      result.current.handleClose();
      result.current.handleOpenLink('https://example.net/news');
      result.current.handleOpenSettingsModal();
    });
    await act(async () => {});
    expect(fake.calls).toEqual(['MinimizeWindow', 'CloseWindow', 'OpenExternalURL', 'CheckGameVersion']);
    expect(fake.app.OpenExternalURL).toHaveBeenCalledWith('https://example.net/news');
    expect(result.current.isSettingsOpen).toBe(true);
    act(() => result.current.setIsSettingsOpen(false));
    expect(result.current.isSettingsOpen).toBe(false);
  });
});

describe('useLauncherState custom realms', () => {
  const home: Realm = realm('custom-10-0-0-5-7777', {
    name: 'Home',
    host: '10.0.0.5',
    port: 7777,
    region: '--',
    is_custom: true,
  });

  it('adds a realm, selects it, closes the dialog and keeps it through a later save', async () => {
    const fake = installFakeLauncher();
    const { result } = await start();
    act(() => result.current.handleOpenAddRealmModal(deeplinkRealm));
    expect(result.current.pendingCustomRealm).toEqual(deeplinkRealm);

    await act(() => result.current.handleConfirmAddRealm(home));
    expect(fake.app.AddCustomRealm).toHaveBeenCalledWith(home);
    expect(result.current.config?.realms?.map((r) => r.id)).toContain(home.id);
    expect(result.current.settings.selected_realm).toBe(home.id);
    expect(result.current.settings.custom_realms).toEqual([home]);
    expect(result.current.isAddRealmModalOpen).toBe(false);
    expect(result.current.pendingCustomRealm).toBeNull();

    // The settings dialog's form copy was taken before the add.
    await act(() => result.current.handleSaveSettings({ ...storedSettings(), windowed: false }));
    expect(fake.stored().custom_realms).toEqual([home]);
  });

  it('removes the selected realm, selects the first of the new list and drops it from later saves', async () => {
    const fake = installFakeLauncher({ settings: storedSettings({ selected_realm: home.id, custom_realms: [home] }) });
    const { result } = await start();
    expect(result.current.settings.selected_realm).toBe(home.id);

    await act(() => result.current.handleRemoveCustomRealm(home.id));
    expect(fake.app.RemoveCustomRealm).toHaveBeenCalledWith(home.id);
    expect(result.current.selectedRealm).toBe('alpha');
    expect(result.current.settings.selected_realm).toBe('');
    expect(result.current.settings.custom_realms).toEqual([]);
    expect(result.current.config?.realms?.map((r) => r.id)).toEqual(['alpha', 'beta']);

    await act(() => result.current.handleSaveSettings(storedSettings({ custom_realms: [home] })));
    expect(fake.stored().custom_realms).toEqual([]);
  });

  it('keeps the selection when another realm is removed', async () => {
    const fake = installFakeLauncher({ settings: storedSettings({ selected_realm: 'beta', custom_realms: [home] }) });
    const { result } = await start();
    await act(() => result.current.handleRemoveCustomRealm(home.id));
    expect(fake.app.RemoveCustomRealm).toHaveBeenCalledOnce();
    expect(result.current.settings.selected_realm).toBe('beta');
  });

  it('shows a refused removal and keeps the realm and its selection', async () => {
    const fake = installFakeLauncher({ settings: storedSettings({ selected_realm: home.id, custom_realms: [home] }) });
    fake.app.RemoveCustomRealm.mockResolvedValue(backendSays.RemoveCustomRealm.unwritable);
    const { result } = await start();
    await act(() => result.current.handleRemoveCustomRealm(home.id));
    expect(fake.app.ShowMessageDialog).toHaveBeenCalledWith(
      'error',
      'Zentrovane:Iron Tide',
      backendSays.RemoveCustomRealm.unwritable,
    );
    expect(result.current.settings.selected_realm).toBe(home.id);
    expect(result.current.config?.realms?.map((r) => r.id)).toContain(home.id);
    expect(fake.app.FetchConfig).toHaveBeenCalledOnce();
  });

  it('keeps the dialog open with the reason when the back end refuses the realm', async () => {
    const fake = installFakeLauncher();
    fake.app.AddCustomRealm.mockResolvedValueOnce(backendSays.AddCustomRealm.hostWithPort);
    const { result } = await start();
    act(() => result.current.handleOpenAddRealmModal(deeplinkRealm));
    await act(() => result.current.handleConfirmAddRealm(home));
    expect(result.current.isAddRealmModalOpen).toBe(true);
    expect(result.current.pendingCustomRealm).toEqual(deeplinkRealm);
    expect(result.current.addRealmRefusal).toBe(backendSays.AddCustomRealm.hostWithPort);
    expect(result.current.selectedRealm).toBe('alpha');
    expect(fake.app.FetchConfig).toHaveBeenCalledOnce();

    // The next try starts afresh, and closing forgets the reason.
    await act(() => result.current.handleConfirmAddRealm(home));
    expect(result.current.isAddRealmModalOpen).toBe(false);
    expect(result.current.addRealmRefusal).toBeNull();
  });

  it('keeps the dialog open when the back end cannot be reached', async () => {
    const fake = installFakeLauncher();
    fake.app.AddCustomRealm.mockRejectedValue(new Error('gone'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = await start();
    act(() => result.current.handleOpenAddRealmModal());
    await act(() => result.current.handleConfirmAddRealm(home));
    expect(result.current.isAddRealmModalOpen).toBe(true);
    expect(result.current.selectedRealm).toBe('alpha');
  });

  it('selects and closes without a back end', async () => {
    const { result } = await start();
    act(() => result.current.handleOpenAddRealmModal());
    expect(result.current.pendingCustomRealm).toBeNull();
    await act(() => result.current.handleConfirmAddRealm(home));
    await waitFor(() => expect(result.current.isAddRealmModalOpen).toBe(false));
    expect(result.current.settings.selected_realm).toBe(home.id);
  });
});
