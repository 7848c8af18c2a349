import { useId, useRef } from "react";
import { createPortal } from "react-dom";
import { Power } from "lucide-react";
import { IconBox } from "../components/Presentational";
import { enabledButtons, useDialogLayer } from "../components/dialogLayer";
import { translate } from "../i18n/language";

export type QuitDialogProps = {
  title: string;
  text: string;
  onCancel: () => void;
  onConfirm: () => void;
  confirmLabel?: string;
};

/** The red confirmation modal of quitting, and of stopping one bot. It has no Escape shortcut. */
export function QuitDialog({ title, text, onCancel, onConfirm, confirmLabel }: QuitDialogProps) {
  const sectionRef = useRef<HTMLElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  useDialogLayer(sectionRef, { initialFocus: cancelRef, focusables: enabledButtons });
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
        <IconBox tone="red">
          <Power size={24} />
        </IconBox>
        <h2 id={titleId}>{title}</h2>
        <p>{text}</p>
        <div className="button-row">
          <button ref={cancelRef} type="button" className="secondary" onClick={onCancel}>
            {translate("Annuler")}
          </button>
          <button type="button" className="danger-quiet" onClick={onConfirm}>
            {confirmLabel ?? translate("Arrêter tous les bots et quitter")}
          </button>
        </div>
      </section>
    </div>,
    document.body,
  );
}
