import { useCallback, useState } from "react";

/**
 * One page action at a time: `busy` is set while it runs, a failure is shown through `notify` with its
 * message (or `fallback` when it has none), and busy is cleared in every case.
 */
export function useBusyAction(notify: (text: string) => void, fallback: string) {
  const [busy, setBusy] = useState(false);
  const run = useCallback(
    async (action: () => Promise<unknown>) => {
      setBusy(true);
      try {
        await action();
      } catch (failure) {
        notify((failure as Error)?.message || fallback);
      } finally {
        setBusy(false);
      }
    },
    [notify, fallback],
  );
  return { busy, run };
}
