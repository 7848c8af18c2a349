import { useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { translate } from "../i18n/language";
import { enabledButtons, useDialogLayer } from "./dialogLayer";
import { IconBox } from "./Presentational";

export type AlertDialogProps = {
  icon: ReactNode;
  danger: boolean;
  title: string;
  text: string;
  confirmLabel: string;
  onCancel: () => void;
  onConfirm: () => void;
  /** Without it, Escape does not answer the question. */
  onEscape?: () => void;
};

/** A question on top of the window: a title, a sentence, "Annuler" (focused first) and the action. */
export function AlertDialog({
  icon,
  danger,
  title,
  text,
  confirmLabel,
  onCancel,
  onConfirm,
  onEscape,
}: AlertDialogProps) {
  const sectionRef = useRef<HTMLElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  // Each question its own title: one raised over another is named by its own.
  const titleId = useId();
  useDialogLayer(sectionRef, { initialFocus: cancelRef, focusables: enabledButtons, onEscape });

  // Rendered into the body so that the backdrop covers the whole window, sidebar included.
  return createPortal(
    <div className="modal-backdrop">
      <section
        ref={sectionRef}
        className="modal panel padded"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
      >
        <IconBox tone={danger ? "red" : ""}>{icon}</IconBox>
        <h2 id={titleId}>{title}</h2>
        <p>{text}</p>
        <div className="button-row">
          <button ref={cancelRef} type="button" className="secondary" onClick={onCancel}>
            {translate("Annuler")}
          </button>
          <button type="button" className={danger ? "danger-quiet" : "primary"} onClick={onConfirm}>
            {confirmLabel}
          </button>
        </div>
      </section>
    </div>,
    document.body,
  );
}
