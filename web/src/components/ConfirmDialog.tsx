import { useCallback, useEffect, useRef, useState, type ReactElement } from "react";
import { createPortal } from "react-dom";
import { ShieldCheck } from "lucide-react";
import { translate } from "../i18n/language";
import { enabledButtons, useDialogLayer } from "./dialogLayer";

export type ConfirmOptions = {
  title: string;
  description: string;
  confirmLabel?: string;
  danger?: boolean;
};

type ConfirmDialogProps = { options: ConfirmOptions; finish: (confirmed: boolean) => void };

export function ConfirmDialog({ options, finish }: ConfirmDialogProps) {
  const sectionRef = useRef<HTMLElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  useDialogLayer(sectionRef, { initialFocus: cancelRef, focusables: enabledButtons, onEscape: () => finish(false) });

  // Rendered into the body so that the backdrop covers the whole window, sidebar included.
  return createPortal(
    <div className="modal-backdrop">
      <section
        ref={sectionRef}
        className="modal panel padded"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="confirmation-title"
      >
        <div className={options.danger ? "icon-box red" : "icon-box"}>
          <ShieldCheck size={22} />
        </div>
        <h2 id="confirmation-title">{options.title}</h2>
        <p>{options.description}</p>
        <div className="button-row">
          <button ref={cancelRef} type="button" className="secondary" onClick={() => finish(false)}>
            {translate("Annuler")}
          </button>
          <button type="button" className={options.danger ? "danger-quiet" : "primary"} onClick={() => finish(true)}>
            {options.confirmLabel ?? "Confirmer"}
          </button>
        </div>
      </section>
    </div>,
    document.body,
  );
}

/** Asks the user before an action; answers false on cancel, Escape, replacement or unmount. */
export function useConfirm(): {
  confirm: (options: ConfirmOptions) => Promise<boolean>;
  dialog: ReactElement | null;
} {
  const [pending, setPending] = useState<{ options: ConfirmOptions; serial: number } | null>(null);
  const resolver = useRef<((confirmed: boolean) => void) | null>(null);
  const serial = useRef(0);

  const confirm = useCallback((options: ConfirmOptions) => {
    resolver.current?.(false);
    resolver.current = null;
    serial.current += 1;
    setPending({ options, serial: serial.current });
    return new Promise<boolean>((resolve) => {
      resolver.current = resolve;
    });
  }, []);

  const finish = useCallback((confirmed: boolean) => {
    const resolve = resolver.current;
    resolver.current = null;
    setPending(null);
    resolve?.(confirmed);
  }, []);

  useEffect(
    () => () => {
      resolver.current?.(false);
      resolver.current = null;
    },
    [],
  );

  const dialog = pending ? <ConfirmDialog key={pending.serial} options={pending.options} finish={finish} /> : null;
  return { confirm, dialog };
}
