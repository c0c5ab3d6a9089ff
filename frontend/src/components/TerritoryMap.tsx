import { Radar } from 'lucide-react';
import { useState } from 'react';
import type { Territory } from '../map/territories';

interface TerritoryMapProps {
  territories: Territory[];
  mapImage: string;
  loading: boolean;
}

export function TerritoryMap({ territories, mapImage, loading }: TerritoryMapProps) {
  const [hovered, setHovered] = useState<string | null>(null);
  return (
    <div className="map-area" data-testid="territory-map">
      {loading && (
        <div className="map-loading" role="status">
          <Radar size={40} className="spin-anim" aria-hidden="true" />
          <span>FETCHING DATA...</span>
        </div>
      )}
      <div className="map-box" style={{ backgroundImage: `url("${mapImage}")` }} data-testid="map-box">
        {territories.map((territory, index) => {
          // Ids may repeat in a document; the position keeps each marker its own.
          const key = `${index}:${territory.id}`;
          return (
            <TerritoryMarker
              key={key}
              territory={territory}
              hovered={hovered === key}
              onHover={(on) => setHovered((current) => (on ? key : current === key ? null : current))}
            />
          );
        })}
      </div>
    </div>
  );
}

interface MarkerProps {
  territory: Territory;
  hovered: boolean;
  onHover: (on: boolean) => void;
}

function TerritoryMarker({ territory, hovered, onHover }: MarkerProps) {
  const { name = '', clan = '', color = '#ffb703', logo = '', size = 32 } = territory;
  // A logo that failed stays hidden until the document names another one.
  const [failedLogo, setFailedLogo] = useState<string | null>(null);
  const description = `${name}, property of ${clan}`;
  return (
    <div
      className={`map-marker${hovered ? ' hovered' : ''}`}
      style={{ top: `${territory.top_pct ?? 0}%`, left: `${territory.left_pct ?? 0}%`, width: size, height: size }}
      tabIndex={0}
      role="img"
      aria-label={description}
      data-testid="map-marker"
      onMouseEnter={() => onHover(true)}
      onMouseLeave={() => onHover(false)}
      onFocus={() => onHover(true)}
      onBlur={() => onHover(false)}
    >
      <div className="map-marker-logo">
        {logo && (
          <img
            src={logo}
            alt=""
            draggable={false}
            style={{ visibility: failedLogo === logo ? 'hidden' : 'visible' }}
            onError={() => setFailedLogo(logo)}
          />
        )}
      </div>
      {hovered && (
        <div
          className="map-tooltip"
          style={{ borderColor: color, boxShadow: `0 6px 16px rgba(0, 0, 0, 0.7), 0 0 12px ${color}55` }}
          aria-hidden="true"
        >
          <div className="map-tooltip-name">{name}</div>
          <div className="map-tooltip-clan">
            property of <strong style={{ color }}>{clan}</strong>
          </div>
        </div>
      )}
    </div>
  );
}
