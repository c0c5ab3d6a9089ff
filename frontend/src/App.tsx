import { Header } from './components/Header';
import { PatchStatus } from './components/PatchStatus';
import { SettingsSummary } from './components/SettingsSummary';
import { useLauncherVersion } from './hooks/useLauncherVersion';
import { usePatchProgress } from './hooks/usePatchProgress';
import { useSettings } from './hooks/useSettings';
import { backendService } from './services/backendService';

export function App() {
  const version = useLauncherVersion();
  const settings = useSettings();
  const progress = usePatchProgress();

  return (
    <div className="launcher-container">
      <Header
        version={version}
        onMinimize={() => void backendService.minimizeWindow()}
        onClose={() => void backendService.closeWindow()}
      />
      <main className="launcher-body">
        <SettingsSummary settings={settings} />
        <PatchStatus progress={progress} />
      </main>
    </div>
  );
}
