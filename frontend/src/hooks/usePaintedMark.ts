import { useEffect } from 'react';

/** The performance mark set once the page has painted with its records. */
export const PAINTED_MARK = 'zv:painted';

/**
 * Sets PAINTED_MARK after the first frame in which `ready` holds, once per page load: the
 * window benchmark reads it, the same way in every engine, to time the start-up.
 */
export function usePaintedMark(ready: boolean): void {
  useEffect(() => {
    if (!ready || typeof performance === 'undefined' || typeof performance.mark !== 'function') return;
    if (performance.getEntriesByName(PAINTED_MARK).length > 0) return;
    // The frame callback runs before that frame paints; the task after it, once it has.
    requestAnimationFrame(() => {
      setTimeout(() => {
        if (performance.getEntriesByName(PAINTED_MARK).length === 0) performance.mark(PAINTED_MARK);
      }, 0);
    });
  }, [ready]);
}
