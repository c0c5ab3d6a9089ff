// What the page's tests stand in with: records, the launcher's usual answers,
// and the shell that carries them, for jsdom and for a real browser alike.
import { vi } from 'vitest';
import methodSamples from '../bridge/methods.sample.json';
import samples from '../bridge/records.sample.json';
import type { PatchProgress, Realm, RemoteConfig, UserSettings, ZvApp, ZvEvents, ZvRuntime } from '../bridge/types';

// Every record starts from the sample the back end writes, so a field it adds
// reaches the fixtures too; each builder lays the values tests read over it.

function without<T extends object, K extends keyof T>(record: T, ...keys: K[]): Omit<T, K> {
  const copy = { ...record };
  for (const key of keys) delete copy[key];
  return copy;
}

/** A community realm named after its id, at a host of its own. */
export const realm = (id: string, extra: Partial<Realm> = {}): Realm => ({
  ...without(samples.Realm, 'description', 'is_custom'),
  id,
  name: id,
  host: `${id}.example.net`,
  ...extra,
});

/** Settings as the back end stores them, with no custom realm. */
export const storedSettings = (extra: Partial<UserSettings> = {}): UserSettings => ({
  ...without(samples.UserSettings, 'custom_realms'),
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
  ...samples.RemoteConfig,
  realms,
  news: null,
  ...extra,
});

/** A "patch_progress" event; the page shows its status, message, percentage and speed. */
export const progressEvent = (status: string, message: string, percent: number, speed = 0): PatchProgress => ({
  ...samples.PatchProgress,
  status,
  message,
  progress: percent,
  speed_mbs: speed,
});

/**
 * What the back end really answers the methods whose text says how an action
 * ended: once done, and under each refusal it was made to give.
 */
export const backendSays = methodSamples.outcomes;

type Answer<M extends keyof ZvApp> = Awaited<ReturnType<ZvApp[M]>>;
export type LauncherAnswers = { [M in keyof ZvApp]?: Answer<M> };

/** What the launcher answers each bound method when a test does not say otherwise. */
export const launcherAnswers = {
  GetLauncherVersion: '0.1.11',
  SaveSettings: backendSays.SaveSettings.done,
  SelectGameDirectory: 'D:\\Zentrovane',
  StartPatching: backendSays.StartPatching.done,
  LaunchGameClient: backendSays.LaunchGameClient.done,
  OpenExternalURL: undefined,
  MinimizeWindow: undefined,
  CloseWindow: undefined,
  ShowMessageDialog: undefined,
  ShowQuestionDialog: false,
  CheckGameVersion: { ...samples.GameVersionStatus, installed_version: '7', expected_version: '7', match: true, message: 'Client version matches.' },
  CheckUpdate: {
    ...samples.UpdateCheckResult,
    has_update: false,
    current_version: '0.1.11',
    latest_version: '0.1.11',
    download_url: '',
    mandatory_update: false,
    message: 'Launcher is up to date.',
  },
  // A successful update ends the launcher before it answers.
  UpdateLauncher: backendSays.UpdateLauncher.noChecksum,
  AddCustomRealm: backendSays.AddCustomRealm.done,
  RemoveCustomRealm: backendSays.RemoveCustomRealm.done,
  ConsumePendingDeeplink: null,
} satisfies LauncherAnswers;

type Handler = (payload: unknown) => void;

/**
 * Stands in for the native shell's page-side objects in jsdom: bound methods
 * that answer with promises and a runtime whose `emit` delivers events.
 */
export function installShell(app: Partial<ZvApp> = {}, runtime: Partial<ZvRuntime> = {}) {
  const handlers = new Map<string, Set<Handler>>();
  const on = vi.fn((event: string, handler: Handler) => {
    if (!handlers.has(event)) handlers.set(event, new Set());
    handlers.get(event)!.add(handler);
    return () => handlers.get(event)?.delete(handler);
  });
  window.zv = { App: app, runtime: { on: on as ZvRuntime['on'], ...runtime } };
  return {
    on,
    emit<E extends keyof ZvEvents>(event: E, payload: ZvEvents[E]) {
      handlers.get(event)?.forEach((handler) => handler(payload));
    },
    listeners: (event: keyof ZvEvents) => handlers.get(event)?.size ?? 0,
  };
}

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
  const bound = <M extends keyof ZvApp>(name: M, body: ZvApp[M]) =>
    vi.fn<ZvApp[M]>(((...args: Parameters<ZvApp[M]>) => {
      calls.push(name);
      return (body as (...a: Parameters<ZvApp[M]>) => ReturnType<ZvApp[M]>)(...args);
    }) as ZvApp[M]);
  const answering = <M extends keyof typeof launcherAnswers>(name: M) =>
    bound(name, (async () => structuredClone(launcherAnswers[name])) as ZvApp[M]);
  const configFor = (): RemoteConfig => {
    const custom = settings.custom_realms ?? [];
    return remoteConfig(baseRealms === null && custom.length === 0 ? null : [...(baseRealms ?? []), ...custom]);
  };

  const app = {
    GetLauncherVersion: answering('GetLauncherVersion'),
    GetSettings: bound('GetSettings', async () => structuredClone(settings)),
    SaveSettings: bound('SaveSettings', async (next) => {
      settings = structuredClone(next);
      return launcherAnswers.SaveSettings;
    }),
    SelectGameDirectory: answering('SelectGameDirectory'),
    FetchConfig: bound('FetchConfig', async () => configFor()),
    StartPatching: answering('StartPatching'),
    LaunchGameClient: answering('LaunchGameClient'),
    OpenExternalURL: answering('OpenExternalURL'),
    MinimizeWindow: answering('MinimizeWindow'),
    CloseWindow: answering('CloseWindow'),
    ShowMessageDialog: answering('ShowMessageDialog'),
    ShowQuestionDialog: answering('ShowQuestionDialog'),
    CheckGameVersion: answering('CheckGameVersion'),
    CheckUpdate: answering('CheckUpdate'),
    UpdateLauncher: answering('UpdateLauncher'),
    GetRealmsPings: bound('GetRealmsPings', async (realms) => Object.fromEntries(realms.map((r) => [r.id, 45]))),
    AddCustomRealm: bound('AddCustomRealm', async (added) => {
      const kept = (settings.custom_realms ?? []).filter(
        (r) => r.id !== added.id && !(r.host === added.host && r.port === added.port),
      );
      settings = { ...settings, custom_realms: [...kept, { ...added, is_custom: true }] };
      return launcherAnswers.AddCustomRealm;
    }),
    RemoveCustomRealm: bound('RemoveCustomRealm', async (id) => {
      const kept = (settings.custom_realms ?? []).filter((r) => r.id !== id);
      settings = { ...settings, custom_realms: kept.length ? kept : undefined };
      if (!settings.custom_realms) delete settings.custom_realms;
      return launcherAnswers.RemoveCustomRealm;
    }),
    ConsumePendingDeeplink: answering('ConsumePendingDeeplink'),
  } satisfies Partial<ZvApp>;

  const shell = installShell(app);
  return {
    app,
    calls,
    shell,
    /** What the back end holds now, as a save would have left it. */
    stored: () => settings,
  };
}

/** Bound method name → what it answers, as pairs so that an answer of nothing survives the trip into the page. */
export const pageShellAnswers = (answers: LauncherAnswers): [string, unknown][] => Object.entries(answers);

export interface ShellCall {
  name: string;
  args: unknown[];
}

/** What the page's stand-in shell leaves on `window.__shell` for the test to read and drive. */
export interface ShellProbe {
  calls: ShellCall[];
  emit(event: string, payload: unknown): number;
}

/**
 * The stand-in shell for a real browser. It runs inside the page before its
 * own scripts (through `addInitScript`, so it must not close over anything):
 * publishes `window.zv` the way the native shell does, with bound methods that
 * answer clones of `answers` and a runtime whose `on` records handlers. The
 * runtime's own window calls are recorded too, so a test sees which way a
 * button went.
 */
export function installShellInPage(answers: [string, unknown][]): void {
  const calls: { name: string; args: unknown[] }[] = [];
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const App: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
  for (const [name, answer] of answers) {
    App[name] = (...args: unknown[]) => {
      calls.push({ name, args });
      return Promise.resolve(answer === undefined || answer === null ? answer : JSON.parse(JSON.stringify(answer)));
    };
  }
  const w = window as unknown as Record<string, unknown>;
  w.zv = {
    App,
    runtime: {
      on(event: string, handler: (payload: unknown) => void) {
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event)!.add(handler);
        return () => handlers.get(event)?.delete(handler);
      },
      minimise: () => calls.push({ name: 'runtime.minimise', args: [] }),
      quit: () => calls.push({ name: 'runtime.quit', args: [] }),
    },
  };
  w.__shell = {
    calls,
    emit(event: string, payload: unknown) {
      const listening = handlers.get(event) ?? new Set();
      listening.forEach((handler) => handler(payload));
      return listening.size;
    },
  };
}
