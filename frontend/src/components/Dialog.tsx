import { X } from 'lucide-react';
import { useEffect, useId, useRef, type ReactNode } from 'react';

const FOCUSABLE =
  'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// Open dialogs, the last on top. Only the top one answers keys, so one Escape
// never closes two and Tab never jumps between them.
const openDialogs: symbol[] = [];
const isTop = (token: symbol) => openDialogs[openDialogs.length - 1] === token;

interface DialogProps {
  className: string;
  title: ReactNode;
  icon?: ReactNode;
  onCancel: () => void;
  children: ReactNode;
  testId?: string;
}

/**
 * A modal dialog for the keyboard and screen readers as well as the mouse:
 * focus moves in when it opens, stays inside while it is open, returns where
 * it was when it closes, and Escape cancels.
 */
export function Dialog({ className, title, icon, onCancel, children, testId }: DialogProps) {
  const titleId = useId();
  const box = useRef<HTMLDivElement>(null);

  // Read through a reference so the listener below is added once per dialog.
  const cancel = useRef(onCancel);
  cancel.current = onCancel;

  useEffect(() => {
    const token = Symbol('dialog');
    openDialogs.push(token);
    const before = document.activeElement as HTMLElement | null;
    const first = box.current?.querySelector<HTMLElement>('input, select, textarea') ?? box.current;
    first?.focus();
    // On the document, so the keys work wherever focus went, even onto the page behind.
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isTop(token)) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        cancel.current();
      } else if (event.key === 'Tab' && box.current) {
        keepTabInside(event, box.current);
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      openDialogs.splice(openDialogs.indexOf(token), 1);
      document.removeEventListener('keydown', onKeyDown);
      if (before && document.contains(before)) before.focus();
    };
  }, []);

  return (
    // A press on the backdrop would move focus out of the dialog.
    <div className={`modal-overlay ${className}-overlay`} onMouseDown={(event) => event.target === event.currentTarget && event.preventDefault()}>
      <div
        ref={box}
        className={`modal-box ${className}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        data-testid={testId}
      >
        <div className="modal-header">
          <h2 className="modal-title" id={titleId}>
            {icon}
            {title}
          </h2>
          <button type="button" className="modal-close" aria-label="Close dialog" title="Close" onClick={onCancel}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="modal-body">{children}</div>
      </div>
    </div>
  );
}

function keepTabInside(event: KeyboardEvent, box: HTMLElement) {
  const items = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)];
  if (items.length === 0) return;
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (!box.contains(active)) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  } else if (event.shiftKey && (active === first || active === box)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}
