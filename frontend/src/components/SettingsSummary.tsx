import type { UserSettings } from '../bridge/types';

const rows: { label: string; testId: string; value: (s: UserSettings) => string }[] = [
  { label: 'Config domain', testId: 'settings-config-domain', value: (s) => s.config_domain },
  { label: 'Game directory', testId: 'settings-game-directory', value: (s) => s.game_directory },
  { label: 'Resolution', testId: 'settings-resolution', value: (s) => `${s.resolution_x}x${s.resolution_y}` },
  { label: 'Windowed', testId: 'settings-windowed', value: (s) => (s.windowed ? 'yes' : 'no') },
  { label: 'Language', testId: 'settings-language', value: (s) => s.language },
];

export function SettingsSummary({ settings }: { settings: UserSettings | null }) {
  return (
    <section className="panel settings-summary">
      <h2>Settings</h2>
      <dl>
        {rows.map(({ label, testId, value }) => (
          <div className="settings-row" key={testId}>
            <dt>{label}</dt>
            <dd data-testid={testId}>{settings ? value(settings) : ''}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
