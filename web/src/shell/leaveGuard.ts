import { createContext, useCallback, useContext, useEffect } from "react";
import { NavigationType, useBlocker, type BlockerFunction } from "react-router";

/** Asks whether the open page's unsaved work may be dropped; answers true to leave. */
export type LeaveCheck = () => Promise<boolean>;

/** The check of the page that has unsaved work, if any; one for the whole interface. */
export type LeaveGuard = { current: LeaveCheck | null };

export const LeaveGuardContext = createContext<LeaveGuard | null>(null);

/** Whether the page with unsaved work, if there is one, agrees to be left. */
function mayLeave(guard: LeaveGuard | null): Promise<boolean> {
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

/**
 * While `check` is given, leaving the page asks it first: another page, another bot, and a step through
 * the browser's history (back or forward, from the keyboard, the mouse or the window), which is held
 * back until the answer.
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

  // Links and buttons ask before they navigate; only the history's own steps need holding back.
  const guarded = check !== null;
  const holdsBack = useCallback<BlockerFunction>(
    ({ historyAction }) => guarded && historyAction === NavigationType.Pop,
    [guarded],
  );
  const blocker = useBlocker(holdsBack);
  useEffect(() => {
    if (blocker.state !== "blocked") return;
    let answered = false;
    void mayLeave(guard).then((agreed) => {
      if (answered) return;
      answered = true;
      if (agreed) blocker.proceed();
      else blocker.reset();
    });
    return () => {
      answered = true;
    };
  }, [blocker, guard]);
}
