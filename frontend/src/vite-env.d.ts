/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Launcher version baked into the page for plain-browser runs; unset in the shipped build. */
  readonly VITE_LAUNCHER_VERSION?: string;
  /** HTTPS invite link of the community's Discord server, fixed when the page is built. */
  readonly VITE_COMMUNITY_INVITE_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
