import { Server, Wifi } from 'lucide-react';
import type { Realm, RealmPings } from '../bridge/types';
import { pingBadge, realmConnectText, shownRealm } from '../format/realmText';
import { TEXT } from '../text/strings';

interface RealmStripProps {
  realms: Realm[];
  selectedRealm: string;
  pings: RealmPings;
}

export function RealmStrip({ realms, selectedRealm, pings }: RealmStripProps) {
  const realm = shownRealm(realms, selectedRealm);
  if (!realm) return null;
  const badge = pingBadge(pings[realm.id]);
  return (
    <div className="realm-strip" data-testid="realm-strip">
      <div className="realm-strip-main">
        <div className="realm-strip-title">
          <Server size={16} aria-hidden="true" />
          <span className="realm-strip-name">{realm.name}</span>
          {badge && (
            <span className="ping-badge" style={{ color: badge.color, borderColor: badge.color }} data-testid="ping-badge">
              <Wifi size={12} aria-hidden="true" />
              {badge.text}
            </span>
          )}
        </div>
        <div className="realm-strip-description">{realmConnectText(realm)}</div>
      </div>
      <div className="realm-strip-meta">
        <div>
          {TEXT.RAKNET_PORT_LABEL} {realm.port}
        </div>
        <div>
          {TEXT.HOST_LABEL} {realm.host}
        </div>
      </div>
    </div>
  );
}
