// Records as they cross the bridge: the back end's JSON forms, keys and order
// unchanged. Optional keys are the ones the back end leaves out when empty;
// a list the back end holds as absent arrives as null.

export interface Realm {
  id: string;
  name: string;
  host: string;
  port: number;
  status: string;
  region: string;
  description?: string;
  is_custom?: boolean;
}

export interface UserSettings {
  config_domain: string;
  game_directory: string;
  selected_realm: string;
  windowed: boolean;
  resolution_x: number;
  resolution_y: number;
  language: string;
  custom_realms?: Realm[];
}

export interface LauncherUpdateInfo {
  latest_version: string;
  version: string;
  download_url: string;
  checksum_sha256: string;
  mandatory_update: boolean;
  mandatory: boolean;
  signature_ed25519?: string;
  size?: number;
}

export interface NewsItem {
  id: string;
  title: string;
  category: string;
  date: string;
  summary: string;
  action_url?: string;
}

export interface RemoteConfig {
  launcher: LauncherUpdateInfo;
  expected_game_version?: string;
  game_default_args: string;
  realms: Realm[] | null;
  news: NewsItem[] | null;
  manifest_url?: string;
}

export interface LauncherManifest {
  version: string;
  latest_version: string;
  download_url: string;
  checksum_sha256: string;
  mandatory: boolean;
  mandatory_update: boolean;
  changelog?: string;
  signature_ed25519?: string;
  size?: number;
}

export interface ManifestFile {
  path: string;
  md5: string;
  size: number;
  patch_url?: string;
  patch_md5?: string;
  patch_size?: number;
}

export interface GameManifest {
  version: string;
  files: ManifestFile[] | null;
}

export type PatchStatus = 'checking' | 'patching' | 'ready' | 'error';

export interface PatchProgress {
  status: PatchStatus | string;
  message: string;
  current_file: string;
  files_completed: number;
  total_files: number;
  bytes_downloaded: number;
  total_bytes: number;
  progress: number;
  speed_mbs: number;
}

export interface GameVersionStatus {
  installed_version: string;
  expected_version: string;
  match: boolean;
  message: string;
}

export interface UpdateCheckResult {
  has_update: boolean;
  current_version: string;
  latest_version: string;
  download_url: string;
  mandatory_update: boolean;
  message: string;
}

/** Realm id → TCP connect time in whole milliseconds; negative means unreachable. */
export type RealmPings = Record<string, number>;

/** The application object's bound methods; every call answers with a promise. */
export interface ZvApp {
  AddCustomRealm(realm: Realm): Promise<string>;
  CheckGameVersion(): Promise<GameVersionStatus>;
  CheckUpdate(): Promise<UpdateCheckResult>;
  CloseWindow(): Promise<void>;
  ConsumePendingDeeplink(): Promise<Realm | null>;
  FetchConfig(domain: string): Promise<RemoteConfig>;
  GetLauncherVersion(): Promise<string>;
  GetRealmsPings(realms: Realm[]): Promise<RealmPings>;
  GetSettings(): Promise<UserSettings>;
  LaunchGameClient(realmId: string): Promise<string>;
  MinimizeWindow(): Promise<void>;
  OpenExternalURL(url: string): Promise<void>;
  PingRealm(host: string, port: number): Promise<number>;
  RemoveCustomRealm(id: string): Promise<string>;
  SaveSettings(settings: UserSettings): Promise<string>;
  SelectGameDirectory(): Promise<string>;
  ShowMessageDialog(kind: string, title: string, message: string): Promise<void>;
  ShowQuestionDialog(title: string, message: string): Promise<boolean>;
  StartPatching(): Promise<string>;
  UpdateLauncher(): Promise<string>;
}

/** Event name → payload of the events the back end emits. */
export interface ZvEvents {
  patch_progress: PatchProgress;
  'deeplink:received': Realm;
}

export type Unsubscribe = () => void;

/** The shell's page-side runtime: window control and event subscription. */
export interface ZvRuntime {
  on<E extends keyof ZvEvents>(event: E, handler: (payload: ZvEvents[E]) => void): Unsubscribe;
  minimise(): void;
  quit(): void;
  /** Kept as a second way out for shells that quit through the window. */
  windowQuit?(): void;
}

/**
 * What the shell publishes. Everything is optional: the page also runs in a
 * plain browser, and a shell may not bind every method yet.
 */
export interface ZvNamespace {
  App?: Partial<ZvApp>;
  runtime?: Partial<ZvRuntime>;
}

declare global {
  interface Window {
    zv?: ZvNamespace;
  }
}
