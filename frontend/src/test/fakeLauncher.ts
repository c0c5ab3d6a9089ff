import { vi } from 'vitest';
import type { Realm, RemoteConfig, UserSettings, ZvApp } from '../bridge/types';
import { installShell } from './shell';

export const realm = (id: string, extra: Partial<Realm> = {}): Realm => ({
  id,
  name: id,
  host: `${id}.example.net`,
  port: 28000,
  status: 'online',
  region: 'EU',
  ...extra,
});

export const storedSettings = (extra: Partial<UserSettings> = {}): UserSettings => ({
  config_domain: 'play.example.net',
  game_directory: 'C:\\Games\\Zentrovane',
  selected_realm: '',
  windowed: true,
  resolution_x: 1280,
  resolution_y: 720,
  language: 'EN',
  ...extra,
});

export const remoteConfig = (realms: Realm[] | null, extra: Partial<RemoteConfig> = {}): RemoteConfig => ({
  launcher: {
    latest_version: '0.1.11',
    version: '',
    download_url: '',
    checksum_sha256: '',
    mandatory_update: false,
    mandatory: false,
  },
  game_default_args: '-game -log',
  realms,
  news: null,
  ...extra,
});

/**
 * A small launcher behind `window.zv`: it keeps settings and custom realms the
 * way the back end does (custom realms are stored in the settings and appended
 * to every configuration), answers every bound method, and records the order
 * of calls. Tests override single methods with `mockImplementation`.
 */
export function installFakeLauncher(options: { settings?: UserSettings; realms?: Realm[] | null } = {}) {
  let settings = options.settings ?? storedSettings();
  const baseRealms = options.realms === undefined ? [realm('alpha'), realm('beta')] : options.realms;
  const calls: string[] = [];
  const record =
    <A extends unknown[], R>(name: string, body: (...args: A) => R) =>
    (...args: A) => {
      calls.push(name);
      return body(...args);
    };
  const configFor = (): RemoteConfig => {
    const custom = settings.custom_realms ?? [];
    return remoteConfig(baseRealms === null && custom.length === 0 ? null : [...(baseRealms ?? []), ...custom]);
  };

  const app = {
    GetLauncherVersion: vi.fn(record('GetLauncherVersion', async () => '0.1.11')),
    GetSettings: vi.fn(record('GetSettings', async () => structuredClone(settings))),
    SaveSettings: vi.fn(
      record('SaveSettings', async (next: UserSettings) => {
        settings = structuredClone(next);
        return 'Settings saved';
      }),
    ),
    SelectGameDirectory: vi.fn(record('SelectGameDirectory', async () => 'D:\\Zentrovane')),
    FetchConfig: vi.fn(record('FetchConfig', async (_domain: string) => configFor())),
    StartPatching: vi.fn(record('StartPatching', async () => 'Patch check started')),
    LaunchGameClient: vi.fn(record('LaunchGameClient', async (_id: string) => 'Game launched successfully!')),
    OpenExternalURL: vi.fn(record('OpenExternalURL', async (_url: string) => undefined)),
    MinimizeWindow: vi.fn(record('MinimizeWindow', async () => undefined)),
    CloseWindow: vi.fn(record('CloseWindow', async () => undefined)),
    ShowMessageDialog: vi.fn(record('ShowMessageDialog', async (_k: string, _t: string, _m: string) => undefined)),
    ShowQuestionDialog: vi.fn(record('ShowQuestionDialog', async (_t: string, _m: string) => false)),
    CheckGameVersion: vi.fn(
      record('CheckGameVersion', async () => ({
        installed_version: '7',
        expected_version: '7',
        match: true,
        message: 'Client version matches.',
      })),
    ),
    CheckUpdate: vi.fn(
      record('CheckUpdate', async () => ({
        has_update: false,
        current_version: '0.1.11',
        latest_version: '0.1.11',
        download_url: '',
        mandatory_update: false,
        message: 'Launcher is up to date.',
      })),
    ),
    UpdateLauncher: vi.fn(record('UpdateLauncher', async () => 'Update started')),
    GetRealmsPings: vi.fn(
      record('GetRealmsPings', async (realms: Realm[]) => Object.fromEntries(realms.map((r) => [r.id, 45]))),
    ),
    AddCustomRealm: vi.fn(
      record('AddCustomRealm', async (added: Realm) => {
        const kept = (settings.custom_realms ?? []).filter(
          (r) => r.id !== added.id && !(r.host === added.host && r.port === added.port),
        );
        settings = { ...settings, custom_realms: [...kept, { ...added, is_custom: true }] };
        return 'Custom realm saved';
      }),
    ),
    RemoveCustomRealm: vi.fn(
      record('RemoveCustomRealm', async (id: string) => {
        const kept = (settings.custom_realms ?? []).filter((r) => r.id !== id);
        settings = { ...settings, custom_realms: kept.length ? kept : undefined };
        if (!settings.custom_realms) delete settings.custom_realms;
        return 'Custom realm removed';
      }),
    ),
    ConsumePendingDeeplink: vi.fn(record('ConsumePendingDeeplink', async (): Promise<Realm | null> => null)),
  } satisfies Partial<Record<keyof ZvApp, unknown>>;

  const shell = installShell(app as unknown as Partial<ZvApp>);
  return {
    app,
    calls,
    shell,
    /** What the back end holds now, as a save would have left it. */
    stored: () => settings,
  };
}
