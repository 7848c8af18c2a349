import { useCallback, useEffect, useRef, useState, type ReactElement } from "react";
import { ShieldCheck } from "lucide-react";
import { AlertDialog } from "./AlertDialog";

export type ConfirmOptions = {
  title: string;
  description: string;
  confirmLabel?: string;
  danger?: boolean;
};

type ConfirmDialogProps = { options: ConfirmOptions; finish: (confirmed: boolean) => void };

export function ConfirmDialog({ options, finish }: ConfirmDialogProps) {
  return (
    <AlertDialog
      icon={<ShieldCheck size={22} />}
      danger={options.danger ?? false}
      title={options.title}
      text={options.description}
      confirmLabel={options.confirmLabel ?? "Confirmer"}
      onCancel={() => finish(false)}
      onConfirm={() => finish(true)}
      onEscape={() => finish(false)}
    />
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
