import { Globe, Plus, Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Realm, RealmPings } from '../bridge/types';
import { realmEntryText } from '../format/realmText';
import { TEXT } from '../text/strings';
import { RealmStrip } from './RealmStrip';

interface RealmPanelProps {
  realms: Realm[];
  selectedRealm: string;
  pings: RealmPings;
  map: ReactNode;
  onSelectRealm: (id: string) => void;
  onRemoveRealm: (id: string) => void;
  onAddRealm: () => void;
}

export function RealmPanel({ realms, selectedRealm, pings, map, onSelectRealm, onRemoveRealm, onAddRealm }: RealmPanelProps) {
  const selected = realms.find((r) => r.id === selectedRealm);
  return (
    <section className="panel-map" aria-label={TEXT.TACTICAL_MAP_TITLE}>
      <div className="map-backdrop" aria-hidden="true" />
      <div className="tactical-map-header">
        <div className="tactical-map-title-group">
          <Globe size={18} color="var(--color-yellow)" aria-hidden="true" />
          <h2 className="tactical-map-title">{TEXT.TACTICAL_MAP_TITLE}</h2>
        </div>
        <div className="tactical-map-actions">
          <div className="tactical-map-realm-group">
            <label className="tactical-map-realm-label" htmlFor="realm-select">
              {TEXT.SELECT_REALM_LABEL}
            </label>
            {realms.length > 0 ? (
              <select
                id="realm-select"
                className="tactical-map-realm-select"
                value={selectedRealm}
                onChange={(event) => onSelectRealm(event.target.value)}
              >
                {realms.map((realm, index) => (
                  <option key={`${index}:${realm.id}`} value={realm.id}>
                    {realmEntryText(realm, pings)}
                  </option>
                ))}
              </select>
            ) : (
              <span className="no-realms">
                {TEXT.NO_REALMS_AVAILABLE}
              </span>
            )}
          </div>
          {selected?.is_custom && (
            <button
              type="button"
              className="realm-action-btn remove"
              title={TEXT.REMOVE_CUSTOM_REALM_TITLE}
              aria-label={TEXT.REMOVE_CUSTOM_REALM_TITLE}
              data-testid="remove-realm"
              onClick={() => onRemoveRealm(selected.id)}
            >
              <Trash2 size={16} aria-hidden="true" />
            </button>
          )}
          <button
            type="button"
            className="realm-action-btn add"
            title={TEXT.ADD_SERVER_TOOLTIP}
            aria-label={TEXT.ADD_SERVER_TOOLTIP}
            data-testid="add-realm"
            onClick={onAddRealm}
          >
            <Plus size={16} aria-hidden="true" />
            {TEXT.ADD_SERVER_BUTTON && <span>{TEXT.ADD_SERVER_BUTTON}</span>}
          </button>
        </div>
      </div>
      {map}
      {realms.length > 0 && <RealmStrip realms={realms} selectedRealm={selectedRealm} pings={pings} />}
    </section>
  );
}
