import { AlertTriangle, CheckCircle, FileCode, Folder, Monitor, Save, Server } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import type { GameVersionStatus, UserSettings } from '../bridge/types';
import { parseResolution, RESOLUTIONS, resolutionValue } from '../forms/resolution';
import { TEXT } from '../text/strings';
import { Dialog } from './Dialog';

const MATCH_COLOR = '#10b981';
const MISMATCH_COLOR = '#f59e0b';

interface SettingsDialogProps {
  settings: UserSettings;
  /** False while the settings are only the page's defaults: nothing may be saved then. */
  canSave: boolean;
  versionStatus: GameVersionStatus | null;
  onSave: (settings: UserSettings) => void;
  onBrowse: () => Promise<string>;
  onCheckUpdate: () => void;
  onClose: () => void;
}

export function SettingsDialog({ settings, canSave, versionStatus, onSave, onBrowse, onCheckUpdate, onClose }: SettingsDialogProps) {
  // The form edits a copy; any change of the page's settings while open
  // (Browse stores its folder at once) starts the copy afresh. Taken while
  // rendering, so no frame shows the old copy; a remount by key would also
  // take the focus off the Browse button the player just used.
  const [form, setForm] = useState(settings);
  const [copiedFrom, setCopiedFrom] = useState(settings);
  if (copiedFrom !== settings) {
    setCopiedFrom(settings);
    setForm(settings);
  }

  const edit = (change: Partial<UserSettings>) => setForm((current) => ({ ...current, ...change }));

  const browse = async () => {
    const folder = await onBrowse();
    if (folder) edit({ game_directory: folder });
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    onSave(form);
    onClose();
  };

  const resolution = resolutionValue(form.resolution_x, form.resolution_y);
  const knownResolution = RESOLUTIONS.some((r) => r.value === resolution);

  return (
    <Dialog className="settings-modal" title={TEXT.SETTINGS_TITLE} onCancel={onClose} testId="settings-dialog">
      <form className="modal-form" onSubmit={submit}>
        <div className="field">
          <div className="field-label-row">
            <label htmlFor="config-domain" className="field-label">
              <Server size={14} aria-hidden="true" />
              {TEXT.CONFIG_DOMAIN_LABEL}
            </label>
            <button type="button" className="small-btn" onClick={onCheckUpdate}>
              Check for Launcher Updates
            </button>
          </div>
          <input
            id="config-domain"
            type="text"
            value={form.config_domain}
            placeholder="http://127.0.0.1:80"
            aria-describedby="config-domain-hint"
            onChange={(event) => edit({ config_domain: event.target.value })}
          />
          <p className="field-hint" id="config-domain-hint">
            {TEXT.CONFIG_DOMAIN_HINT}
          </p>
        </div>

        <div className="field">
          <label htmlFor="game-directory" className="field-label">
            <Folder size={14} aria-hidden="true" />
            {TEXT.GAME_DIR_LABEL}
          </label>
          <div className="field-row">
            <input
              id="game-directory"
              type="text"
              value={form.game_directory}
              placeholder="C:\Program Files (x86)\Tamrond Entertainment\Zentrovane"
              aria-describedby="game-directory-hint"
              onChange={(event) => edit({ game_directory: event.target.value })}
            />
            <button type="button" className="browse-btn" onClick={() => void browse()}>
              {TEXT.BROWSE_BUTTON}
            </button>
          </div>
          <p className="field-hint italic" id="game-directory-hint">
            {TEXT.GAME_DIR_HINT}
          </p>
          {versionStatus && <VersionBox status={versionStatus} />}
        </div>

        <div className="field-pair">
          <div className="field">
            <label htmlFor="resolution" className="field-label">
              <Monitor size={14} aria-hidden="true" />
              {TEXT.RESOLUTION_LABEL}
            </label>
            <select
              id="resolution"
              value={resolution}
              onChange={(event) => edit(parseResolution(event.target.value))}
            >
              {!knownResolution && <option value={resolution} disabled hidden />}
              {RESOLUTIONS.map((r) => (
                <option key={r.value} value={r.value}>
                  {r.label}
                </option>
              ))}
            </select>
          </div>
          <label className="checkbox-field">
            <input
              type="checkbox"
              checked={form.windowed}
              onChange={(event) => edit({ windowed: event.target.checked })}
            />
            {TEXT.WINDOWED_LABEL}
          </label>
        </div>

        <div className="modal-buttons">
          <button type="button" className="btn-cancel" onClick={onClose}>
            {TEXT.CANCEL_BUTTON}
          </button>
          <button type="submit" className="btn-save" disabled={!canSave}>
            <Save size={16} aria-hidden="true" />
            {TEXT.SAVE_BUTTON}
          </button>
        </div>
      </form>
    </Dialog>
  );
}

function VersionBox({ status }: { status: GameVersionStatus }) {
  const color = status.match ? MATCH_COLOR : MISMATCH_COLOR;
  return (
    <div className="version-box" style={{ borderColor: color }} data-testid="version-box" role="group" aria-label={TEXT.GAME_VERSION_TITLE}>
      <div className="version-box-header">
        <span className="version-box-title">
          <FileCode size={14} color={color} aria-hidden="true" />
          {TEXT.GAME_VERSION_TITLE}
        </span>
        {status.match ? (
          <span className="version-state" style={{ color: '#34d399' }}>
            <CheckCircle size={14} aria-hidden="true" />
            {TEXT.VERSION_MATCH}
          </span>
        ) : (
          <span className="version-state" style={{ color: '#fbbf24' }}>
            <AlertTriangle size={14} aria-hidden="true" />
            {TEXT.VERSION_MISMATCH}
          </span>
        )}
      </div>
      <div className="version-box-line">
        <span>
          Installed (<code>build_version.dat</code>): <strong>{status.installed_version}</strong>
        </span>
        {status.expected_version && (
          <span>
            Required Server Version: <strong>{status.expected_version}</strong>
          </span>
        )}
      </div>
      {!status.match && <div className="version-box-message">{status.message}</div>}
    </div>
  );
}
