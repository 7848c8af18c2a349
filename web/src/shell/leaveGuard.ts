import { createContext, useCallback, useContext, useEffect } from "react";

/** Asks whether the open page's unsaved work may be dropped; answers true to leave. */
export type LeaveCheck = () => Promise<boolean>;

/** The check of the page that has unsaved work, if any; one for the whole interface. */
export type LeaveGuard = { current: LeaveCheck | null };

export const LeaveGuardContext = createContext<LeaveGuard | null>(null);

/** Runs `go` once the page with unsaved work, if there is one, agrees to be left. */
export async function leaveThrough(guard: LeaveGuard | null, go: () => void): Promise<void> {
  const check = guard?.current;
  if (!check || (await check())) go();
}

/** Every way out of the interface's current page goes through this. */
export function useLeave(): (go: () => void) => void {
  const guard = useContext(LeaveGuardContext);
  return useCallback((go: () => void) => void leaveThrough(guard, go), [guard]);
}

/** While `check` is given, leaving the page (another page, another bot) asks it first. */
export function useGuardLeaving(check: LeaveCheck | null): void {
  const guard = useContext(LeaveGuardContext);
  useEffect(() => {
    if (!guard || !check) return;
    guard.current = check;
    return () => {
      if (guard.current === check) guard.current = null;
    };
  }, [guard, check]);
}
