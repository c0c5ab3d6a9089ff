import type { PatchProgress } from '../bridge/types';

export function PatchStatus({ progress }: { progress: PatchProgress | null }) {
  const percent = Math.min(100, Math.max(0, progress?.progress ?? 0));
  return (
    <section className="panel patch-status">
      <h2>Game files</h2>
      <p>
        <span className="patch-status-label" data-testid="patch-status">
          {progress?.status ?? ''}
        </span>
        <span className="patch-message" data-testid="patch-message">
          {progress?.message ?? ''}
        </span>
      </p>
      <div className="progress-track">
        <div
          className={progress?.status === 'error' ? 'progress-fill error' : 'progress-fill'}
          data-testid="patch-progress"
          data-progress={percent}
          style={{ width: `${percent}%` }}
        />
      </div>
    </section>
  );
}
