import { useId, type ReactNode, type Ref } from "react";
import { createPortal } from "react-dom";
import "./history.css";

export type DialogFrameProps = {
  frameRef: Ref<HTMLElement>;
  title: string;
  line: string;
  /** Names the dialog when its title does not. */
  label?: string;
  closeLabel: string;
  closeDisabled?: boolean;
  onClose: () => void;
  /** The dialog's confirmation, drawn over it. */
  confirmation: ReactNode;
  children: ReactNode;
};

/**
 * The frame of the editor's store dialogs: backdrop, focusable panel, heading with its close button.
 * It is drawn at the end of the document, over the whole window, sidebar included.
 */
export function DialogFrame(props: DialogFrameProps) {
  const { frameRef, title, line, label, closeLabel, closeDisabled, onClose, confirmation, children } = props;
  const titleId = useId();
  return createPortal(
    <>
      <div className="modal-backdrop">
        <section
          ref={frameRef}
          className="panel padded history-dialog"
          role="dialog"
          aria-modal="true"
          {...(label ? { "aria-label": label } : { "aria-labelledby": titleId })}
          tabIndex={-1}
        >
          <div className="history-heading">
            <div>
              <h2 id={titleId}>{title}</h2>
              <p>{line}</p>
            </div>
            <button type="button" className="secondary" disabled={closeDisabled} onClick={onClose}>
              {closeLabel}
            </button>
          </div>
          {children}
        </section>
      </div>
      {confirmation}
    </>,
    document.body,
  );
}
