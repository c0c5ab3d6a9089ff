import { Minus, Shield, X } from 'lucide-react';
import { VERSION_NOT_PROVIDED } from '../services/backendService';

interface HeaderProps {
  version: string;
  onMinimize: () => void;
  onClose: () => void;
}

// The shell turns this bar into the window's drag region; everything
// clickable inside it is marked no-drag.
export function Header({ version, onMinimize, onClose }: HeaderProps) {
  return (
    <header className="launcher-header">
      <div className="brand-title">
        <Shield size={18} />
        <span>Zentrovane:Iron Tide</span>
      </div>
      <div className="header-right">
        <span className="version-tag">
          {version === VERSION_NOT_PROVIDED ? '' : 'Version '}
          <span data-testid="launcher-version">{version}</span>
        </span>
        <div className="window-controls no-drag">
          <button
            type="button"
            className="window-ctrl-btn no-drag"
            title="Minimize"
            aria-label="Minimize"
            data-testid="window-minimize"
            onClick={onMinimize}
          >
            <Minus size={16} />
          </button>
          <button
            type="button"
            className="window-ctrl-btn close no-drag"
            title="Close"
            aria-label="Close"
            data-testid="window-close"
            onClick={onClose}
          >
            <X size={16} />
          </button>
        </div>
      </div>
    </header>
  );
}
