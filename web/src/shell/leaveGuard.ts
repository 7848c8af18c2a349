import { createContext, useCallback, useContext, useEffect, useRef } from "react";
import type { Confirmation, ConfirmOptions } from "../components/ConfirmDialog";

/** Asks whether a part of the open page may drop its unsaved work; answers true to leave. */
export type LeaveCheck = () => Promise<boolean>;

/** The checks of every part of the page that holds unsaved work, or a save on its way; one for the interface. */
export type LeaveGuard = {
  checks: Set<LeaveCheck>;
  /** The parts' answer to the way out being asked about, while they are asked. */
  asking: Promise<boolean> | null;
  /** Counts the ways out taken: the last one is the one that goes on. */
  ways: number;
};

export const LeaveGuardContext = createContext<LeaveGuard | null>(null);

export function createLeaveGuard(): LeaveGuard {
  return { checks: new Set(), asking: null, ways: 0 };
}

/** Whether a part of the page holds unsaved work, or a save on its way, so that a way out must ask. */
export function holdsWork(guard: LeaveGuard | null): boolean {
  return (guard?.checks.size ?? 0) > 0;
}

/**
 * Asks the parts that hold unsaved work one after the other, as they stand when each is reached: a part
 * that has none left any more is passed over, one that took some on meanwhile is asked too.
 */
async function askEachPart(checks: Set<LeaveCheck>): Promise<boolean> {
  const asked = new Set<LeaveCheck>();
  const next = () => [...checks].find((check) => !asked.has(check));
  for (let check = next(); check; check = next()) {
    asked.add(check);
    if (!(await check())) return false;
  }
  return true;
}

/**
 * Whether every part of the page that holds unsaved work agrees to be left. A way out taken while the
 * parts are asked about an earlier one takes that one's place, its question left as it is on screen:
 * the earlier one answers false, and the parts' answer goes to the last one.
 */
export function mayLeave(guard: LeaveGuard | null): Promise<boolean> {
  if (!guard || (!guard.asking && !holdsWork(guard))) return Promise.resolve(true);
  const way = ++guard.ways;
  guard.asking ??= askEachPart(guard.checks).finally(() => (guard.asking = null));
  return guard.asking.then((agreed) => agreed && way === guard.ways);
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
 * through the history, the program's quit question, the tray's quit and a reload.
 */
function useGuardLeaving(check: LeaveCheck | null): void {
  const guard = useContext(LeaveGuardContext);
  useEffect(() => {
    if (!guard || !check) return;
    guard.checks.add(check);
    return () => void guard.checks.delete(check);
  }, [guard, check]);
}

/** The question of a page whose unsaved work a way out would drop. */
export type LeaveQuestion = Required<Pick<ConfirmOptions, "title" | "description" | "confirmLabel">>;

/** The question of a page, or a part of one, that has no question of its own. */
export const PAGE_LEAVE_QUESTION: LeaveQuestion = {
  title: "Quitter cette page ?",
  description: "Les changements non enregistrés seront perdus.",
  confirmLabel: "Quitter sans enregistrer",
};

/** What the page's question says while a save is still on its way. */
export const SAVE_ON_ITS_WAY =
  "Un enregistrement est en cours. Si vous quittez maintenant, les changements risquent de ne pas être enregistrés.";

/** How long a way out waits for a running save before it asks: long enough for a save that answers. */
export const SAVE_WAIT_MS = 800;

export type UnsavedWork = {
  /** Changes that leaving would drop. */
  dirty: boolean;
  /** A save that may store them, or fail to, is on its way. */
  busy: boolean;
  /** Answers once no such save runs any more and the page shows its outcome. */
  settled: () => Promise<void>;
  /** The page's confirmation (`useConfirm`), which asks the question. */
  questions: Pick<Confirmation, "confirm" | "dismiss">;
  question: LeaveQuestion;
};

/** Whether `promise` settles within `ms`. */
function settlesWithin(promise: Promise<void>, ms: number): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), ms)));
  return Promise.race([promise.then(() => true), late]).finally(() => clearTimeout(timer));
}

const SETTLED = Symbol("settled");

/**
 * Guards a page that holds unsaved work, or a save on its way, and answers its check for the page's own
 * ways out. A question of the page that is open is answered with a refusal first. A save that ends soon is waited for, so that the question speaks of what it left unsaved:
 * the page is then left at once when nothing is unsaved, else when the user agrees. A save that goes on
 * does not hold the way out: the question is asked, saying that a save is on its way, and while it is
 * shown the save's end still decides as above (the question goes away when nothing is left unsaved).
 * Of ways out taken meanwhile, only the last one goes on.
 */
export function useUnsavedWorkGuard({ dirty, busy, settled, questions, question }: UnsavedWork): LeaveCheck {
  const { confirm, dismiss } = questions;
  // What a way out taken during a save reads once the save has ended.
  const dirtyNow = useRef(dirty);
  useEffect(() => {
    dirtyNow.current = dirty;
  }, [dirty]);
  const lastLeave = useRef(0);

  const check = useCallback(async (): Promise<boolean> => {
    const attempt = ++lastLeave.current;
    // A way out answers the page's own open question first, as a refusal: an action that waits on it ends.
    dismiss();
    const superseded = () => attempt !== lastLeave.current;
    const ask = (description: string, signal?: AbortSignal) =>
      confirm({ ...question, description, danger: true }, signal);

    if (!(await settlesWithin(settled(), SAVE_WAIT_MS))) {
      if (superseded()) return false;
      const withdrawn = new AbortController();
      const first = await Promise.race([ask(SAVE_ON_ITS_WAY, withdrawn.signal), settled().then(() => SETTLED)]);
      if (typeof first === "boolean") return first;
      if (superseded()) return false;
      if (!dirtyNow.current) {
        withdrawn.abort();
        return true;
      }
      // The save failed: its question gives way to the usual one.
    }
    if (superseded()) return false;
    return !dirtyNow.current || ask(question.description);
  }, [settled, confirm, dismiss, question]);
  useGuardLeaving(dirty || busy ? check : null);
  return check;
}
