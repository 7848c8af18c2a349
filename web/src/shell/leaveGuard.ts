import { createContext, useCallback, useContext, useEffect, useRef } from "react";

/** Asks whether the open page's unsaved work may be dropped; answers true to leave. */
export type LeaveCheck = () => Promise<boolean>;

/** The check of the page that has unsaved work, if any; one for the whole interface. */
export type LeaveGuard = { current: LeaveCheck | null };

export const LeaveGuardContext = createContext<LeaveGuard | null>(null);

/** Whether the page with unsaved work, if there is one, agrees to be left. */
export function mayLeave(guard: LeaveGuard | null): Promise<boolean> {
  const check = guard?.current;
  return check ? check() : Promise.resolve(true);
}

/** Runs `go` once the page with unsaved work, if there is one, agrees to be left. */
export async function leaveThrough(guard: LeaveGuard | null, go: () => void): Promise<void> {
  if (await mayLeave(guard)) go();
}

/** Every way out of the interface's current page goes through this. */
export function useLeave(): (go: () => void) => void {
  const guard = useContext(LeaveGuardContext);
  return useCallback((go: () => void) => void leaveThrough(guard, go), [guard]);
}

/** The interface's guard itself, for a way out that does more than leave the page (quitting). */
export function useLeaveGuard(): LeaveGuard | null {
  return useContext(LeaveGuardContext);
}

/**
 * While `check` is given, every way out of the page asks it first: another page, another bot, a step
 * through the history, the program's quit question and a reload.
 */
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

export type UnsavedWork = {
  /** Changes that leaving would drop. */
  dirty: boolean;
  /** An exchange that may save them, or fail to, is on its way. */
  busy: boolean;
  /** Answers once no such exchange runs any more and the page shows its outcome. */
  settled: () => Promise<void>;
  /** The page's own question; answers true to drop the changes. */
  ask: () => Promise<boolean>;
};

/**
 * Guards a page that holds unsaved work, and answers its check for the page's own ways out. A running
 * exchange is waited for first, so that the question speaks of what it left unsaved; then the page is
 * left at once when nothing is unsaved, else when the user agrees. Of ways out taken meanwhile, only the
 * last one goes on.
 */
export function useUnsavedWorkGuard({ dirty, busy, settled, ask }: UnsavedWork): LeaveCheck {
  // What a way out taken during an exchange reads once the exchange has ended.
  const dirtyNow = useRef(dirty);
  useEffect(() => {
    dirtyNow.current = dirty;
  }, [dirty]);
  const lastLeave = useRef(0);

  const check = useCallback(async () => {
    const attempt = ++lastLeave.current;
    await settled();
    if (attempt !== lastLeave.current) return false;
    return !dirtyNow.current || ask();
  }, [settled, ask]);
  useGuardLeaving(dirty || busy ? check : null);
  return check;
}
