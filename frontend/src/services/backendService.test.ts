import { describe, expect, it, vi } from 'vitest';
import type { ZvApp } from '../bridge/types';
import { backendSays, installShell, realm as realmFixture, storedSettings } from '../test/fixtures';
import { backendService, getFallbackConfig, normalizeDomain } from './backendService';

const realm = realmFixture('custom-10-0-0-5-28000', { name: 'Home', host: '10.0.0.5', region: '--', is_custom: true });
const otherRealm = realmFixture('realm-b', { name: 'B', host: '10.0.0.5' });
const settings = storedSettings({ config_domain: 'http://127.0.0.1:8080', selected_realm: 'realm-b' });

type Service = typeof backendService;

interface Case {
  op: string;
  call: (s: Service) => Promise<unknown>;
  method: keyof ZvApp;
  args: unknown[];
  answer: unknown;
  /** What the page gets from that answer, when not the answer itself. */
  read?: unknown;
  /** What the page gets in a plain browser. */
  fallback: unknown;
}

// Operations whose browser-only answer is a plain value; the window and
// dialog operations, whose fallbacks act on the browser, are checked below.
const cases: Case[] = [
  { op: 'getSettings', call: (s) => s.getSettings(), method: 'GetSettings', args: [], answer: settings, fallback: null },
  { op: 'saveSettings', call: (s) => s.saveSettings(settings), method: 'SaveSettings', args: [settings], answer: backendSays.SaveSettings.unwritable, read: { done: false, text: backendSays.SaveSettings.unwritable }, fallback: null },
  { op: 'selectGameDirectory', call: (s) => s.selectGameDirectory(), method: 'SelectGameDirectory', args: [], answer: 'D:\\Zentrovane', fallback: '' },
  { op: 'fetchConfig', call: (s) => s.fetchConfig('http://cfg.example'), method: 'FetchConfig', args: ['http://cfg.example'], answer: getFallbackConfig(), fallback: null },
  { op: 'startPatching', call: (s) => s.startPatching(), method: 'StartPatching', args: [], answer: backendSays.StartPatching.done, read: { done: true, text: backendSays.StartPatching.done }, fallback: null },
  { op: 'launchGameClient', call: (s) => s.launchGameClient('realm-b'), method: 'LaunchGameClient', args: ['realm-b'], answer: backendSays.LaunchGameClient.done, read: { done: true, text: backendSays.LaunchGameClient.done }, fallback: null },
  { op: 'checkGameVersion', call: (s) => s.checkGameVersion(), method: 'CheckGameVersion', args: [], answer: { installed_version: '1.0', expected_version: '1.0', match: true, message: 'ok' }, fallback: null },
  { op: 'checkUpdate', call: (s) => s.checkUpdate(), method: 'CheckUpdate', args: [], answer: { has_update: false, current_version: '0.1.11', latest_version: '0.1.11', download_url: '', mandatory_update: false, message: 'up to date' }, fallback: null },
  { op: 'updateLauncher', call: (s) => s.updateLauncher(), method: 'UpdateLauncher', args: [], answer: backendSays.UpdateLauncher.noChecksum, read: { done: false, text: backendSays.UpdateLauncher.noChecksum }, fallback: null },
  { op: 'getRealmsPings', call: (s) => s.getRealmsPings([realm, otherRealm]), method: 'GetRealmsPings', args: [[realm, otherRealm]], answer: { [realm.id]: 45, 'realm-b': -1 }, fallback: { [realm.id]: 24, 'realm-b': 24 } },
  { op: 'addCustomRealm', call: (s) => s.addCustomRealm(realm), method: 'AddCustomRealm', args: [realm], answer: backendSays.AddCustomRealm.hostWithPort, read: { done: false, text: backendSays.AddCustomRealm.hostWithPort }, fallback: null },
  { op: 'removeCustomRealm', call: (s) => s.removeCustomRealm(realm.id), method: 'RemoveCustomRealm', args: [realm.id], answer: backendSays.RemoveCustomRealm.done, read: { done: true, text: backendSays.RemoveCustomRealm.done }, fallback: null },
  { op: 'consumePendingDeeplink', call: (s) => s.consumePendingDeeplink(), method: 'ConsumePendingDeeplink', args: [], answer: realm, fallback: null },
  { op: 'showQuestionDialog', call: (s) => s.showQuestionDialog('Title', 'Proceed?'), method: 'ShowQuestionDialog', args: ['Title', 'Proceed?'], answer: true, fallback: false },
];

describe('backendService with the launcher behind the page', () => {
  it.each(cases)('$op calls $method with its arguments and passes the answer on', async (c) => {
    const bound = vi.fn().mockResolvedValue(c.answer);
    installShell({ [c.method]: bound });
    vi.spyOn(window, 'confirm').mockReturnValue(false);

    await expect(c.call(backendService)).resolves.toEqual('read' in c ? c.read : c.answer);
    expect(bound).toHaveBeenCalledWith(...c.args);
    expect(window.confirm).not.toHaveBeenCalled();
  });

  it('passes a failed call on to the caller', async () => {
    installShell({ GetSettings: vi.fn().mockRejectedValue(new Error('settings unreadable')) });
    await expect(backendService.getSettings()).rejects.toThrow('settings unreadable');
  });
});

describe('backendService in a plain browser', () => {
  it.each(cases)('$op falls back without window.zv', async (c) => {
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    await expect(c.call(backendService)).resolves.toEqual(c.fallback);
  });

  it('takes the fallback for a method missing at call time while others still reach the launcher', async () => {
    const getSettings = vi.fn().mockResolvedValue(settings);
    installShell({ GetSettings: getSettings });

    await expect(backendService.getRealmsPings([realm])).resolves.toEqual({ [realm.id]: 24 });
    await expect(backendService.fetchConfig('x')).resolves.toBeNull();
    await expect(backendService.getSettings()).resolves.toEqual(settings);

    // A method bound after the first call is used from then on.
    const pings = vi.fn().mockResolvedValue({ [realm.id]: 7 });
    window.zv!.App!.GetRealmsPings = pings;
    await expect(backendService.getRealmsPings([realm])).resolves.toEqual({ [realm.id]: 7 });
  });

  it('reports the launcher as available only while the shell publishes App', () => {
    expect(backendService.isBackendAvailable).toBe(false);
    installShell();
    expect(backendService.isBackendAvailable).toBe(true);
    delete window.zv;
    expect(backendService.isBackendAvailable).toBe(false);
  });

  it('gives the browser-only configuration as a fresh copy', () => {
    const config = getFallbackConfig();
    expect(config).toMatchObject({
      launcher: { latest_version: '0.1.0', download_url: '', checksum_sha256: '', mandatory_update: false },
      game_default_args: '-game -log',
      realms: [
        { id: 'realm-mock', name: 'Mock [EU]', host: '127.0.0.1', port: 28000, status: 'online', region: 'EU', description: 'Mock Realm' },
      ],
      news: [{ id: '1', title: '[Mock Info] This is hardcoded news', category: 'Test', date: 'Sept 30' }],
    });
    expect(config.news![0].summary).not.toBe('');

    config.realms!.push(realm);
    expect(backendService.getFallbackConfig().realms).toHaveLength(1);
  });
});

describe('getLauncherVersion', () => {
  it.each([
    ['0.1.11', '0.1.11'],
    ['', 'not provided'],
    ['   ', 'not provided'],
    [null, 'not provided'],
  ])('answer %j gives %j', async (answer, shown) => {
    installShell({ GetLauncherVersion: vi.fn().mockResolvedValue(answer) });
    await expect(backendService.getLauncherVersion()).resolves.toBe(shown);
  });

  it('gives "not provided" in a plain browser', async () => {
    await expect(backendService.getLauncherVersion()).resolves.toBe('not provided');
  });
});

describe('window and dialog operations', () => {
  it('prefers the bound methods over the page runtime', async () => {
    const minimise = vi.fn();
    const quit = vi.fn();
    const MinimizeWindow = vi.fn().mockResolvedValue(undefined);
    const CloseWindow = vi.fn().mockResolvedValue(undefined);
    installShell({ MinimizeWindow, CloseWindow }, { minimise, quit });

    await backendService.minimizeWindow();
    await backendService.closeWindow();

    expect(MinimizeWindow).toHaveBeenCalledOnce();
    expect(CloseWindow).toHaveBeenCalledOnce();
    expect(minimise).not.toHaveBeenCalled();
    expect(quit).not.toHaveBeenCalled();
  });

  it('minimises through the page runtime, or does nothing without one', async () => {
    const minimise = vi.fn();
    installShell({}, { minimise });
    await backendService.minimizeWindow();
    expect(minimise).toHaveBeenCalledOnce();

    delete window.zv;
    await expect(backendService.minimizeWindow()).resolves.toBeUndefined();
  });

  it.each([
    ['runtime quit', ['quit', 'windowQuit'], 'quit'],
    ['runtime window quit', ['windowQuit'], 'windowQuit'],
    ['browser window', [], 'close'],
  ] as const)('closes through the %s when nothing before it exists', async (_way, published, used) => {
    const calls: string[] = [];
    const runtime = Object.fromEntries(published.map((name) => [name, () => calls.push(name)]));
    vi.spyOn(window, 'close').mockImplementation(() => calls.push('close'));
    installShell({}, runtime);

    await backendService.closeWindow();

    expect(calls).toEqual([used]);
  });

  it('shows only the message in browser dialogs', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);

    await backendService.showMessageDialog('error', 'Zentrovane:Iron Tide', 'Disk full');
    await expect(backendService.showQuestionDialog('Zentrovane:Iron Tide', 'Update now?')).resolves.toBe(true);

    expect(alert).toHaveBeenCalledWith('Disk full');
    expect(confirm).toHaveBeenCalledWith('Update now?');
  });

  it('hands dialogs to the launcher when it is there', async () => {
    const ShowMessageDialog = vi.fn().mockResolvedValue(undefined);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    installShell({ ShowMessageDialog });

    await backendService.showMessageDialog('warning', 'T', 'M');

    expect(ShowMessageDialog).toHaveBeenCalledWith('warning', 'T', 'M');
    expect(alert).not.toHaveBeenCalled();
  });

  it.each([
    ['https://discord.gg/zentrovane', true],
    ['http://127.0.0.1:8080/news/1', true],
    ['javascript:alert(1)', false],
    ['data:text/html,<b>x</b>', false],
    ['file:///etc/passwd', false],
    ['not a url', false],
  ])('opens %s in a new browser window: %s', async (url, opened) => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await backendService.openExternalURL(url);
    if (opened) expect(open).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer');
    else expect(open).not.toHaveBeenCalled();
  });

  it('hands every URL to the launcher, which does its own checking', async () => {
    const OpenExternalURL = vi.fn().mockResolvedValue(undefined);
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    installShell({ OpenExternalURL });

    await backendService.openExternalURL('data:text/plain,x');

    expect(OpenExternalURL).toHaveBeenCalledWith('data:text/plain,x');
    expect(open).not.toHaveBeenCalled();
  });
});

describe('event subscriptions', () => {
  it('delivers each event to its own handler until unsubscribed', () => {
    const shell = installShell();
    const progress = vi.fn();
    const deeplink = vi.fn();
    const stopProgress = backendService.onPatchProgress(progress);
    backendService.onDeeplinkReceived(deeplink);

    const payload = {
      status: 'checking', message: 'Verifying files...', current_file: 'bin/game.exe',
      files_completed: 1, total_files: 4, bytes_downloaded: 0, total_bytes: 0, progress: 5, speed_mbs: 0,
    };
    shell.emit('patch_progress', payload);
    shell.emit('deeplink:received', realm);
    stopProgress();
    shell.emit('patch_progress', { ...payload, status: 'ready' });

    expect(progress.mock.calls).toEqual([[payload]]);
    expect(deeplink.mock.calls).toEqual([[realm]]);
  });

  it('subscribes to nothing, without failing, when the runtime has no events', () => {
    window.zv = { App: {}, runtime: {} };
    expect(() => backendService.onPatchProgress(vi.fn())()).not.toThrow();
    delete window.zv;
    expect(() => backendService.onDeeplinkReceived(vi.fn())()).not.toThrow();
  });
});

describe('normalizeDomain', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    ['', ''],
    ['   ', ''],
    ['cfg.example.org', 'http://cfg.example.org'],
    ['  cfg.example.org:8080/zv  ', 'http://cfg.example.org:8080/zv'],
    ['http://cfg.example.org', 'http://cfg.example.org'],
    ['https://cfg.example.org/', 'https://cfg.example.org/'],
    ['HTTPS://CFG.example.org', 'HTTPS://CFG.example.org'],
    ['  Http://cfg.example.org ', 'Http://cfg.example.org'],
    ['ftp://cfg.example.org', 'http://ftp://cfg.example.org'],
    ['httpcfg.example.org', 'http://httpcfg.example.org'],
  ])('%j gives %j', (domain, normalised) => {
    expect(normalizeDomain(domain)).toBe(normalised);
  });
});
