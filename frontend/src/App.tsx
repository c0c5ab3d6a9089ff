import { CustomRealmDialog } from './components/CustomRealmDialog';
import { Footer } from './components/Footer';
import { Header } from './components/Header';
import { NewsPanel } from './components/NewsPanel';
import { RealmPanel } from './components/RealmPanel';
import { SettingsDialog } from './components/SettingsDialog';
import { TerritoryMap } from './components/TerritoryMap';
import { useLauncherState } from './hooks/useLauncherState';
import { usePaintedMark } from './hooks/usePaintedMark';
import { useTerritories } from './hooks/useTerritories';

const noRealms: never[] = [];

export function App() {
  const state = useLauncherState();
  const { config, settings, patchProgress } = state;
  const realms = config?.realms ?? noRealms;
  usePaintedMark(config !== null && config !== undefined);
  // The page's default domain is no place to ask before the stored one is known.
  const map = useTerritories(state.settingsLoaded ? settings.config_domain : null, state.selectedRealm);

  return (
    <div className="launcher-container">
      <Header
        launcherVersion={state.launcherVersion}
        configDomain={settings.config_domain}
        language={settings.language}
        onRefresh={() => void state.handleRefreshConfig()}
        onSelectLanguage={state.handleSelectLanguage}
        onMinimize={state.handleMinimize}
        onClose={state.handleClose}
      />
      <main className="launcher-body">
        <NewsPanel news={config?.news} progress={patchProgress} onOpenLink={state.handleOpenLink} />
        <RealmPanel
          realms={realms}
          selectedRealm={state.selectedRealm}
          pings={state.realmPings}
          map={<TerritoryMap territories={map.territories} mapImage={map.mapImage} loading={map.loading} />}
          onSelectRealm={state.handleSelectRealm}
          onRemoveRealm={(id) => void state.handleRemoveCustomRealm(id)}
          onAddRealm={() => state.handleOpenAddRealmModal()}
        />
      </main>
      <Footer
        patching={patchProgress.status === 'patching'}
        optionsReady={state.settingsLoaded}
        onOpenLink={state.handleOpenLink}
        onOpenSettings={state.handleOpenSettingsModal}
        onPlay={() => void state.handleLaunchGame()}
      />
      {state.isSettingsOpen && (
        <SettingsDialog
          settings={settings}
          canSave={state.settingsLoaded}
          versionStatus={state.versionStatus}
          onSave={(next) => void state.handleSaveSettings(next)}
          onBrowse={state.handleBrowseDir}
          onCheckUpdate={() => void state.checkForLauncherUpdate()}
          onClose={() => state.setIsSettingsOpen(false)}
        />
      )}
      {state.isAddRealmModalOpen && (
        <CustomRealmDialog
          pendingRealm={state.pendingCustomRealm}
          realms={realms}
          busy={state.isAddingRealm}
          refusal={state.addRealmRefusal}
          onConfirm={(realm) => void state.handleConfirmAddRealm(realm)}
          onClose={state.handleCloseAddRealmModal}
        />
      )}
    </div>
  );
}
