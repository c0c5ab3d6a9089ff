import { Minus, RefreshCw, Shield, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { VERSION_NOT_PROVIDED } from '../services/backendService';
import { LANGUAGES, TEXT } from '../text/strings';

export const REFRESH_LOOK_MS = 750;

interface HeaderProps {
  launcherVersion: string;
  configDomain: string;
  language: string;
  onRefresh: () => void;
  onSelectLanguage: (code: string) => void;
  onMinimize: () => void;
  onClose: () => void;
}

// The shell turns this bar into the window's drag region; everything
// clickable inside it is excluded by its role or the no-drag class.
export function Header({
  launcherVersion,
  configDomain,
  language,
  onRefresh,
  onSelectLanguage,
  onMinimize,
  onClose,
}: HeaderProps) {
  const [refreshing, setRefreshing] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);

  const refresh = () => {
    setRefreshing(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setRefreshing(false), REFRESH_LOOK_MS);
    onRefresh();
  };

  return (
    <header className="launcher-header">
      <div className="brand-title">
        <Shield size={22} aria-hidden="true" />
        <span>{TEXT.BRAND_TITLE}</span>
      </div>
      <div className="header-right">
        <button
          type="button"
          className={`refresh-btn no-drag${refreshing ? ' refreshing' : ''}`}
          title={TEXT.REFRESH_CONFIG_TOOLTIP}
          aria-label={`${TEXT.REFRESH_CONFIG_TOOLTIP}: ${configDomain}`}
          data-testid="refresh-config"
          onClick={refresh}
        >
          <RefreshCw size={14} className={refreshing ? 'spin-anim' : undefined} aria-hidden="true" />
          <span className="refresh-domain" data-testid="settings-config-domain">
            {configDomain}
          </span>
        </button>
        <span className="version-tag">
          {launcherVersion === VERSION_NOT_PROVIDED ? '' : `${TEXT.VERSION_PREFIX} `}
          <span data-testid="launcher-version">{launcherVersion}</span>
        </span>
        {LANGUAGES.length > 1 && (
          <div className="language-selector header-lang-selector no-drag" role="group" aria-label="Language">
            {LANGUAGES.map((code) => (
              <button
                key={code}
                type="button"
                className={`flag-btn${code === language ? ' active' : ''}`}
                aria-pressed={code === language}
                onClick={() => onSelectLanguage(code)}
              >
                {code}
              </button>
            ))}
          </div>
        )}
        <div className="window-controls no-drag">
          <button
            type="button"
            className="window-ctrl-btn no-drag"
            title="Minimize"
            aria-label="Minimize"
            data-testid="window-minimize"
            onClick={onMinimize}
          >
            <Minus size={16} aria-hidden="true" />
          </button>
          <button
            type="button"
            className="window-ctrl-btn close no-drag"
            title="Close"
            aria-label="Close"
            data-testid="window-close"
            onClick={onClose}
          >
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      </div>
    </header>
  );
}
