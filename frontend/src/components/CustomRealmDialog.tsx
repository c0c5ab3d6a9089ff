import { Check, Info, Loader2, Server, ShieldAlert } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import type { Realm } from '../bridge/types';
import { buildRealm, fillRealmForm, REGIONS, type RealmForm } from '../forms/customRealm';
import { TEXT } from '../text/strings';
import { Dialog } from './Dialog';

interface CustomRealmDialogProps {
  pendingRealm: Realm | null;
  realms: Realm[];
  /** The realm is being stored: Submit waits. */
  busy: boolean;
  /** Why the back end refused the realm last submitted, in its own words. */
  refusal: string | null;
  onConfirm: (realm: Realm) => void;
  onClose: () => void;
}

export function CustomRealmDialog({ pendingRealm, realms, busy, refusal, onConfirm, onClose }: CustomRealmDialogProps) {
  const [form, setForm] = useState<RealmForm>(() => fillRealmForm(pendingRealm, realms).form);
  const [duplicateOf, setDuplicateOf] = useState<string | null>(null);
  const [submittedHost, setSubmittedHost] = useState<string | null>(null);

  // Filled again whenever another realm arrives or the list reloads; typing
  // does not repeat the duplicate search.
  useEffect(() => {
    const fill = fillRealmForm(pendingRealm, realms);
    setForm(fill.form);
    setDuplicateOf(fill.duplicateOf);
  }, [pendingRealm, realms]);

  const edit = (change: Partial<RealmForm>) => setForm((current) => ({ ...current, ...change }));

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy || !event.currentTarget.checkValidity()) return;
    const realm = buildRealm(form, pendingRealm);
    if (!realm) return;
    setSubmittedHost(realm.host);
    onConfirm(realm);
  };

  // The back end names a host it refuses in quotes; any other refusal concerns
  // the realm as a whole (an id taken, settings that could not be stored).
  const hostRefused = refusal !== null && submittedHost !== null && refusal.includes(JSON.stringify(submittedHost));

  const title = pendingRealm?.name ? TEXT.CONFIRM_REALM_TITLE : TEXT.ADD_REALM_TITLE;
  const knownRegion = REGIONS.some((r) => r.code === form.region);

  return (
    <Dialog
      className="realm-modal"
      title={title}
      icon={<Server size={18} aria-hidden="true" />}
      onCancel={onClose}
      testId="realm-dialog"
    >
      <div className="notice notice-safety" role="note">
        <ShieldAlert size={18} aria-hidden="true" />
        <p>
          <strong>{TEXT.SECURITY_VERIFICATION_TITLE}</strong> {TEXT.SECURITY_VERIFICATION_HINT}
        </p>
      </div>
      {duplicateOf !== null && (
        <div className="notice notice-duplicate" role="status" data-testid="duplicate-notice">
          <Info size={18} aria-hidden="true" />
          <p>{TEXT.DUPLICATE_SERVER_NOTICE(duplicateOf)}</p>
        </div>
      )}
      <form className="modal-form" onSubmit={submit} aria-busy={busy}>
        <div className="field">
          <label htmlFor="realm-name" className="field-label">
            {TEXT.SERVER_NAME_LABEL}
          </label>
          <input
            id="realm-name"
            type="text"
            required
            value={form.name}
            placeholder={TEXT.SERVER_NAME_PLACEHOLDER}
            onChange={(event) => edit({ name: event.target.value })}
          />
        </div>
        <div className="field-grid host-port">
          <div className="field">
            <label htmlFor="realm-host" className="field-label">
              {TEXT.HOST_ADDRESS_LABEL}
            </label>
            <input
              id="realm-host"
              type="text"
              required
              value={form.host}
              aria-invalid={hostRefused || undefined}
              aria-describedby={hostRefused ? 'realm-host-refusal' : undefined}
              placeholder={TEXT.HOST_ADDRESS_PLACEHOLDER}
              onChange={(event) => edit({ host: event.target.value })}
            />
          </div>
          <div className="field">
            <label htmlFor="realm-port" className="field-label">
              {TEXT.PORT_LABEL}
            </label>
            <input
              id="realm-port"
              type="number"
              required
              min={1}
              max={65535}
              value={form.port === 0 ? '' : form.port}
              onChange={(event) => edit({ port: Number(event.target.value) || 0 })}
            />
          </div>
        </div>
        {hostRefused && (
          <p id="realm-host-refusal" className="field-refusal" role="alert">
            {refusal}
          </p>
        )}
        <div className="field-grid region-description">
          <div className="field">
            <label htmlFor="realm-region" className="field-label">
              {TEXT.REGION_LABEL}
            </label>
            <select id="realm-region" value={form.region} onChange={(event) => edit({ region: event.target.value })}>
              {/* A region from a link that the table lacks is kept as it came. */}
              {!knownRegion && <option value={form.region}>{form.region}</option>}
              {REGIONS.map((r) => (
                <option key={r.code} value={r.code}>
                  {r.label}
                </option>
              ))}
            </select>
          </div>
          <div className="field">
            <label htmlFor="realm-description" className="field-label">
              {TEXT.DESCRIPTION_LABEL}
            </label>
            <input
              id="realm-description"
              type="text"
              value={form.description}
              placeholder={TEXT.DESCRIPTION_PLACEHOLDER}
              onChange={(event) => edit({ description: event.target.value })}
            />
          </div>
        </div>
        {refusal !== null && !hostRefused && (
          <p className="field-refusal" role="alert">
            {refusal}
          </p>
        )}
        <div className="modal-buttons">
          <button type="button" className="btn-cancel" onClick={onClose}>
            {TEXT.CANCEL_BUTTON}
          </button>
          <button type="submit" className="btn-save" disabled={busy}>
            {busy ? (
              <Loader2 size={16} className="spin-anim" aria-hidden="true" />
            ) : (
              <Check size={16} aria-hidden="true" />
            )}
            {duplicateOf !== null ? TEXT.UPDATE_AND_SELECT_BUTTON : TEXT.ADD_AND_SELECT_BUTTON}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
