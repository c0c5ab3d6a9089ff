import type { PatchProgress } from '../bridge/types';
import { progressDetail, progressFillPercent } from '../format/realmText';
import { UP_TO_DATE_MESSAGE } from '../state/defaults';

export function ProgressArea({ progress }: { progress: PatchProgress }) {
  const message = progress.message || UP_TO_DATE_MESSAGE;
  const fill = progressFillPercent(progress);
  const failed = progress.status === 'error';
  return (
    <div className="progress-area">
      <div className="progress-line">
        {/* A failure wraps so it can be read whole; any other line keeps to one row and
            carries its whole text in the tooltip. */}
        <span
          className={`progress-message${failed ? ' error' : ''}`}
          role="status"
          aria-live="polite"
          title={message}
          data-testid="patch-message"
        >
          {message}
        </span>
        <span className="progress-detail" data-testid="patch-detail">
          {progressDetail(progress)}
        </span>
        <span hidden data-testid="patch-status">
          {progress.status}
        </span>
      </div>
      <div
        className="progress-track"
        role="progressbar"
        aria-label={message}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(fill)}
      >
        <div
          className={`progress-fill${failed ? ' error' : ''}`}
          data-testid="patch-progress"
          data-progress={fill}
          style={{ width: `${fill}%` }}
        />
      </div>
    </div>
  );
}
