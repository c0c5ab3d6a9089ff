/** The prefix of every console line the launcher state writes. */
export const LOG = '[useLauncherState]';

export const debug = (...args: unknown[]) => console.debug(`${LOG} [DEBUG]`, ...args);
