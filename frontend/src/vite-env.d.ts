/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Launcher version baked into the page for plain-browser runs; unset in the shipped build. */
  readonly VITE_LAUNCHER_VERSION?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
