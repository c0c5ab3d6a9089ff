import type {
  GameVersionStatus,
  Realm,
  RealmPings,
  RemoteConfig,
  Unsubscribe,
  UpdateCheckResult,
  UserSettings,
  ZvApp,
  ZvEvents,
  ZvRuntime,
} from '../bridge/types';
import { readOutcome, type Outcome, type OutcomeMethod } from '../bridge/outcome';

export const VERSION_NOT_PROVIDED = 'not provided';

/** Ping reported for every realm when the page runs in a plain browser. */
export const FALLBACK_PING_MS = 24;

type Method = keyof ZvApp;
type Result<M extends Method> = Awaited<ReturnType<ZvApp[M]>>;

// Looked up on every call: the shell may publish the object, or single
// methods, after the page has loaded.
function boundMethod<M extends Method>(name: M) {
  const app = window.zv?.App;
  const fn = app?.[name];
  if (typeof fn !== 'function') return undefined;
  return (...args: Parameters<ZvApp[M]>) =>
    (fn as (...a: Parameters<ZvApp[M]>) => Promise<Result<M>>).apply(app, args);
}

async function callOr<M extends Method, F>(
  name: M,
  args: Parameters<ZvApp[M]>,
  fallback: () => F | Promise<F>,
): Promise<Result<M> | F> {
  const fn = boundMethod(name);
  return fn ? fn(...args) : fallback();
}

// Methods whose text says how an action ended are read one way only; no
// answer at all (no launcher behind the page, or an empty text) is none.
async function outcomeOf<M extends OutcomeMethod>(name: M, args: Parameters<ZvApp[M]>): Promise<Outcome | null> {
  const answer = await callOr(name, args, () => null);
  return typeof answer === 'string' && answer !== '' ? readOutcome(answer) : null;
}

function runtime(): Partial<ZvRuntime> | undefined {
  return window.zv?.runtime;
}

function isBlank(text: unknown): boolean {
  return typeof text !== 'string' || text.trim() === '';
}

/** Trimmed domain with a scheme; blank gives the empty text. */
export function normalizeDomain(domain: string | null | undefined): string {
  if (isBlank(domain)) return '';
  const trimmed = (domain as string).trim();
  return /^https?:\/\//i.test(trimmed) ? trimmed : `http://${trimmed}`;
}

/** Sample configuration shown when no launcher is behind the page. */
export function getFallbackConfig(): RemoteConfig {
  return {
    launcher: {
      latest_version: '0.1.0',
      version: '',
      download_url: '',
      checksum_sha256: '',
      mandatory_update: false,
      mandatory: false,
    },
    game_default_args: '-game -log',
    realms: [
      {
        id: 'realm-mock',
        name: 'Mock [EU]',
        host: '127.0.0.1',
        port: 28000,
        status: 'online',
        region: 'EU',
        description: 'Mock Realm',
      },
    ],
    news: [
      {
        id: '1',
        title: '[Mock Info] This is hardcoded news',
        category: 'Test',
        date: 'Sept 30',
        summary: 'This is sample text for testing the page without the launcher; please ignore it.',
      },
    ],
  };
}

// A plain browser would run javascript: or data: links in a window of its
// own; the launcher's shell only opens web addresses, and so does this.
function isWebAddress(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

function subscribe<E extends keyof ZvEvents>(
  event: E,
  handler: (payload: ZvEvents[E]) => void,
): Unsubscribe {
  const rt = runtime();
  if (typeof rt?.on !== 'function') return () => {};
  const unsubscribe = rt.on(event, handler);
  return typeof unsubscribe === 'function' ? unsubscribe : () => {};
}

export const backendService = {
  get isBackendAvailable(): boolean {
    return window.zv?.App != null;
  },

  async getLauncherVersion(): Promise<string> {
    const version = await callOr('GetLauncherVersion', [], () => import.meta.env.VITE_LAUNCHER_VERSION);
    return isBlank(version) ? VERSION_NOT_PROVIDED : (version as string);
  },

  getSettings: (): Promise<UserSettings | null> => callOr('GetSettings', [], () => null),

  saveSettings: (settings: UserSettings): Promise<Outcome | null> => outcomeOf('SaveSettings', [settings]),

  selectGameDirectory: (): Promise<string> => callOr('SelectGameDirectory', [], () => ''),

  fetchConfig: (domain: string): Promise<RemoteConfig | null> =>
    callOr('FetchConfig', [domain], () => null),

  startPatching: (): Promise<Outcome | null> => outcomeOf('StartPatching', []),

  launchGameClient: (realmId: string): Promise<Outcome | null> => outcomeOf('LaunchGameClient', [realmId]),

  openExternalURL: (url: string): Promise<void> =>
    callOr('OpenExternalURL', [url], () => {
      if (isWebAddress(url)) window.open(url, '_blank', 'noopener,noreferrer');
    }),

  minimizeWindow: (): Promise<void> =>
    callOr('MinimizeWindow', [], () => {
      runtime()?.minimise?.();
    }),

  closeWindow: (): Promise<void> =>
    callOr('CloseWindow', [], () => {
      const rt = runtime();
      if (typeof rt?.quit === 'function') rt.quit();
      else if (typeof rt?.windowQuit === 'function') rt.windowQuit();
      else window.close();
    }),

  showMessageDialog: (type: string, title: string, message: string): Promise<void> =>
    callOr('ShowMessageDialog', [type, title, message], () => {
      window.alert(message);
    }),

  showQuestionDialog: (title: string, message: string): Promise<boolean> =>
    callOr('ShowQuestionDialog', [title, message], () => window.confirm(message)),

  checkGameVersion: (): Promise<GameVersionStatus | null> =>
    callOr('CheckGameVersion', [], () => null),

  checkUpdate: (): Promise<UpdateCheckResult | null> => callOr('CheckUpdate', [], () => null),

  updateLauncher: (): Promise<Outcome | null> => outcomeOf('UpdateLauncher', []),

  getRealmsPings: (realms: Realm[]): Promise<RealmPings | null> =>
    callOr('GetRealmsPings', [realms], () =>
      Object.fromEntries(realms.map((realm) => [realm.id, FALLBACK_PING_MS])),
    ),

  addCustomRealm: (realm: Realm): Promise<Outcome | null> => outcomeOf('AddCustomRealm', [realm]),

  removeCustomRealm: (id: string): Promise<Outcome | null> => outcomeOf('RemoveCustomRealm', [id]),

  consumePendingDeeplink: (): Promise<Realm | null> =>
    callOr('ConsumePendingDeeplink', [], () => null),

  getFallbackConfig,

  onPatchProgress: (handler: (progress: ZvEvents['patch_progress']) => void): Unsubscribe =>
    subscribe('patch_progress', handler),

  onDeeplinkReceived: (handler: (realm: ZvEvents['deeplink:received']) => void): Unsubscribe =>
    subscribe('deeplink:received', handler),
};

export type BackendService = typeof backendService;
