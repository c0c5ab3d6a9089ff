import { useCallback, useEffect, useRef, useState } from 'react';
import type { Realm } from '../../bridge/types';
import { backendService } from '../../services/backendService';
import { LOG } from './log';
import type { PageSettings } from './usePageSettings';

interface RealmDialogNeeds {
  currentSettings: PageSettings['currentSettings'];
  updateSettings: PageSettings['updateSettings'];
  takeCustomRealmsFromBackend: PageSettings['takeCustomRealmsFromBackend'];
  refreshConfig: (domain?: string) => Promise<void>;
}

/**
 * The two dialogs and the links that open the realm dialog: a link that
 * arrives while the settings dialog is open waits for it to close, so the
 * realm dialog never opens on top of unsaved edits.
 */
export function useRealmDialog({ currentSettings, updateSettings, takeCustomRealmsFromBackend, refreshConfig }: RealmDialogNeeds) {
  const [isSettingsOpen, setSettingsOpenState] = useState(false);
  const [isAddRealmModalOpen, setIsAddRealmModalOpen] = useState(false);
  const [pendingCustomRealm, setPendingState] = useState<Realm | null>(null);
  // Read after the add's await, to see whether another link came meanwhile.
  const pendingRef = useRef<Realm | null>(null);
  const setPendingCustomRealm = useCallback((realm: Realm | null) => {
    pendingRef.current = realm;
    setPendingState(realm);
  }, []);
  const [isAddingRealm, setIsAddingRealm] = useState(false);
  const addingRealm = useRef(false);
  // Why the back end refused the realm last submitted; the dialog shows it until the next try.
  const [addRealmRefusal, setAddRealmRefusal] = useState<string | null>(null);

  const settingsOpenRef = useRef(false);
  const waitingLink = useRef<Realm | null>(null);
  const offerLink = useCallback(
    (realm: Realm) => {
      if (settingsOpenRef.current) {
        waitingLink.current = realm;
        return;
      }
      setPendingCustomRealm(realm);
      setAddRealmRefusal(null);
      setIsAddRealmModalOpen(true);
    },
    [setPendingCustomRealm],
  );
  const setIsSettingsOpen = useCallback(
    (open: boolean) => {
      settingsOpenRef.current = open;
      setSettingsOpenState(open);
      const link = waitingLink.current;
      if (!open && link) {
        waitingLink.current = null;
        offerLink(link);
      }
    },
    [offerLink],
  );

  // Links reach the page one way: the back end keeps one that comes before the page listens
  // (a link on the command line, or one forwarded while the page loads) and sends the rest as
  // events, from the moment the page has taken what it kept (once, whatever StrictMode does).
  const tookKeptLink = useRef(false);
  useEffect(() => {
    const unsubscribe = backendService.onDeeplinkReceived(offerLink);
    if (tookKeptLink.current) return unsubscribe;
    tookKeptLink.current = true;
    backendService
      .consumePendingDeeplink()
      .then((kept) => {
        if (kept) offerLink(kept);
      })
      .catch((error) => console.error(`${LOG} Failed to take the link kept for the page:`, error));
    return unsubscribe;
  }, [offerLink]);

  const handleOpenAddRealmModal = useCallback(
    (realm?: Realm) => {
      setPendingCustomRealm(realm ?? null);
      setAddRealmRefusal(null);
      setIsAddRealmModalOpen(true);
    },
    [setPendingCustomRealm],
  );

  const handleCloseAddRealmModal = useCallback(() => {
    setIsAddRealmModalOpen(false);
    setPendingCustomRealm(null);
    setAddRealmRefusal(null);
  }, [setPendingCustomRealm]);

  // The dialog shows itself busy only while the realm is stored; it closes
  // before the refresh, which may take long and would refill its form.
  const handleConfirmAddRealm = useCallback(
    async (realm: Realm) => {
      if (addingRealm.current) return;
      const offered = pendingRef.current;
      if (backendService.isBackendAvailable) {
        addingRealm.current = true;
        setIsAddingRealm(true);
        setAddRealmRefusal(null);
        try {
          const added = await backendService.addCustomRealm(realm);
          // Refused: the dialog stays open with what the player typed and why.
          if (added && !added.done) {
            setAddRealmRefusal(added.text);
            return;
          }
        } catch (error) {
          // The dialog stays open with what the player typed.
          console.error(`${LOG} Failed to add the custom realm:`, error);
          return;
        } finally {
          addingRealm.current = false;
          setIsAddingRealm(false);
        }
      }
      updateSettings((s) => ({ ...s, selected_realm: realm.id }));
      // A link that came in while the realm was stored is still to be answered.
      if (pendingRef.current === offered) {
        setIsAddRealmModalOpen(false);
        setPendingCustomRealm(null);
      }
      if (!backendService.isBackendAvailable) return;
      try {
        await refreshConfig(currentSettings().config_domain);
        await takeCustomRealmsFromBackend();
      } catch (error) {
        console.error(`${LOG} Failed to reload after adding the custom realm:`, error);
      }
    },
    [currentSettings, refreshConfig, setPendingCustomRealm, takeCustomRealmsFromBackend, updateSettings],
  );

  return {
    isSettingsOpen,
    setIsSettingsOpen,
    isAddRealmModalOpen,
    pendingCustomRealm,
    isAddingRealm,
    addRealmRefusal,
    handleOpenAddRealmModal,
    handleCloseAddRealmModal,
    handleConfirmAddRealm,
  };
}
