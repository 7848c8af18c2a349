import { useCallback, useEffect, useRef, useState } from "react";

/**
 * One page action at a time: `busy` is set while it runs, a failure is shown through `notify` with its
 * message (or `fallback` when it has none), and busy is cleared in every case. `settled` answers once no
 * action runs any more and the page shows what the last one did.
 */
export function useBusyAction(notify: (text: string) => void, fallback: string) {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const waiting = useRef<(() => void)[]>([]);

  const run = useCallback(
    async (action: () => Promise<unknown>) => {
      running.current = true;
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

  // Runs once the page is drawn without the busy flag, so that those waiting read its new state.
  useEffect(() => {
    running.current = busy;
    if (!busy) for (const resolve of waiting.current.splice(0)) resolve();
  }, [busy]);

  const settled = useCallback(
    () => (running.current ? new Promise<void>((resolve) => void waiting.current.push(resolve)) : Promise.resolve()),
    [],
  );

  return { busy, run, settled };
}
