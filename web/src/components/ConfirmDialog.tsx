import { useCallback, useEffect, useId, useRef, useState, type ReactElement } from "react";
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
  // Each question its own title: one raised over another is named by its own.
  const titleId = useId();
  useDialogLayer(sectionRef, { initialFocus: cancelRef, focusables: enabledButtons, onEscape: () => finish(false) });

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
        <div className={options.danger ? "icon-box red" : "icon-box"}>
          <ShieldCheck size={22} />
        </div>
        <h2 id={titleId}>{options.title}</h2>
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

export type Confirmation = {
  confirm: (options: ConfirmOptions, signal?: AbortSignal) => Promise<boolean>;
  /** Answers the question shown, if any, with false. */
  dismiss: () => void;
  dialog: ReactElement | null;
};

/**
 * Asks the user before an action; answers false on cancel, Escape, replacement, unmount, `dismiss`, or
 * when `signal` (given by a caller that may withdraw its question) is aborted while the question is shown.
 */
export function useConfirm(): Confirmation {
  const [pending, setPending] = useState<{ options: ConfirmOptions; serial: number } | null>(null);
  const resolver = useRef<((confirmed: boolean) => void) | null>(null);
  const serial = useRef(0);

  const finish = useCallback((confirmed: boolean) => {
    const resolve = resolver.current;
    resolver.current = null;
    setPending(null);
    resolve?.(confirmed);
  }, []);

  const confirm = useCallback(
    (options: ConfirmOptions, signal?: AbortSignal) => {
      resolver.current?.(false);
      resolver.current = null;
      const asked = ++serial.current;
      setPending({ options, serial: asked });
      signal?.addEventListener("abort", () => {
        if (serial.current === asked && resolver.current) finish(false);
      });
      return new Promise<boolean>((resolve) => {
        resolver.current = resolve;
      });
    },
    [finish],
  );

  useEffect(
    () => () => {
      resolver.current?.(false);
      resolver.current = null;
    },
    [],
  );

  const dismiss = useCallback(() => {
    if (resolver.current) finish(false);
  }, [finish]);

  const dialog = pending ? <ConfirmDialog key={pending.serial} options={pending.options} finish={finish} /> : null;
  return { confirm, dismiss, dialog };
}
