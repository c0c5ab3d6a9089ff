import { Settings } from 'lucide-react';
import { COMMUNITY_INVITE_URL, TEXT } from '../text/strings';
import { DiscordLogo } from './DiscordLogo';

interface FooterProps {
  patching: boolean;
  /** OPTIONS waits for the settings, so their form never starts from the page's defaults. */
  optionsReady: boolean;
  onOpenLink: (url: string) => void;
  onOpenSettings: () => void;
  onPlay: () => void;
}

export function Footer({ patching, optionsReady, onOpenLink, onOpenSettings, onPlay }: FooterProps) {
  return (
    <footer className="launcher-footer">
      <nav className="footer-nav" aria-label="Launcher">
        <button
          type="button"
          className="btn-metallic"
          title={TEXT.DISCORD_TOOLTIP}
          data-testid="community-button"
          onClick={() => onOpenLink(COMMUNITY_INVITE_URL)}
        >
          <DiscordLogo size={20} />
          {TEXT.DISCORD_BUTTON}
        </button>
        <button
          type="button"
          className="btn-metallic"
          data-testid="options-button"
          disabled={!optionsReady}
          onClick={onOpenSettings}
        >
          <Settings size={18} aria-hidden="true" />
          {TEXT.OPTIONS_BUTTON}
        </button>
      </nav>
      <button type="button" className="btn-play" data-testid="play-button" disabled={patching} onClick={onPlay}>
        {patching ? TEXT.PATCHING_BUTTON : TEXT.PLAY_BUTTON}
      </button>
    </footer>
  );
}
