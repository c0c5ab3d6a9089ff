import type { NewsItem, PatchProgress, Realm, RealmPings } from '../bridge/types';
import { TEXT } from '../text/strings';

/** A realm's entry in the realm list: prefix, name, region and ping. */
export function realmEntryText(realm: Realm, pings: RealmPings): string {
  const prefix = realm.is_custom ? TEXT.CUSTOM_REALM_PREFIX : '';
  const region = realm.region || TEXT.DEFAULT_REALM_REGION;
  const ping = pings[realm.id];
  const latency = ping === undefined ? '' : ping >= 0 ? TEXT.REALM_PING_FORMAT(ping) : TEXT.REALM_OFFLINE_LABEL;
  return `${prefix}${realm.name} (${region})${latency}`;
}

export interface PingBadge {
  color: string;
  text: string;
}

const GOOD = '#4ade80';
const FAIR = '#fbbf24';
const POOR = '#f87171';

/** The realm strip's badge, or null while the realm has not been measured. */
export function pingBadge(ping: number | undefined): PingBadge | null {
  if (ping === undefined) return null;
  if (ping < 0) return { color: POOR, text: 'Timeout' };
  const color = ping < 80 ? GOOD : ping < 180 ? FAIR : POOR;
  return { color, text: `${ping} ms` };
}

/** The realm the strip shows: the selected one, or the first when none has that id. */
export function shownRealm(realms: Realm[], selectedId: string): Realm | undefined {
  return realms.find((r) => r.id === selectedId) ?? realms[0];
}

export function realmConnectText(realm: Realm): string {
  return realm.description || `Connects to ${realm.host}:${realm.port}`;
}

/** Right-hand side of the progress line: speed and percent, only while patching. */
export function progressDetail(progress: PatchProgress): string {
  if (progress.status !== 'patching') return '';
  const percent = `${Math.floor((progress.progress ?? 0) + 0.5)}%`;
  return progress.speed_mbs > 0 ? `${progress.speed_mbs.toFixed(1)} MB/s - ${percent}` : percent;
}

/** Width of the bar's fill in percent; no progress yet draws a full bar. */
export function progressFillPercent(progress: PatchProgress): number {
  const value = progress.progress;
  if (!value) return 100;
  return Math.min(100, Math.max(0, value));
}

export const PROMO_TITLE_COLOR = 'var(--color-yellow)';
export const NEWS_TITLE_COLOR = '#38bdf8';

export function newsTitleColor(item: NewsItem): string {
  return /promo/i.test(item.category ?? '') ? PROMO_TITLE_COLOR : NEWS_TITLE_COLOR;
}
