import type { DataRouter } from "react-router";
import { holdsWork, mayLeave, type LeaveGuard } from "./leaveGuard";

/** Where an entry of the session history stands, as the router numbers the entries it makes. */
function entryIndex(): number | null {
  const index = (window.history.state as { idx?: unknown } | null)?.idx;
  return typeof index === "number" ? index : null;
}

/**
 * Holds the history's own steps (back and forward, from the keyboard, the mouse or the window) while the
 * page has unsaved work, until the page's question is answered.
 *
 * The browser moves the address before the page hears of a step, and steps follow each other without
 * waiting for the page. So a held step is not undone at once: the page stays as it is under whatever
 * address the steps reach while the question is open, and once it is answered the page follows the
 * address the user ended on (agreed), or the address goes back to the page shown (refused). Only then is
 * the router told, so that the address and the page shown always agree once the steps have ended.
 *
 * Installed before the router, so that its listener hears each step first.
 */
export function holdHistorySteps(guard: LeaveGuard) {
  let shown = entryIndex();
  let asking = false;
  let passing = false;

  const onShownEntry = () => entryIndex() === shown;

  /** Lets the router take the step to the entry the history is on now. */
  const passOn = () => {
    passing = true;
    try {
      window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
    } finally {
      passing = false;
    }
  };

  const askThenFollow = async () => {
    asking = true;
    const agreed = await mayLeave(guard);
    asking = false;
    if (onShownEntry()) return;
    const here = entryIndex();
    if (agreed || shown === null || here === null) passOn();
    else window.history.go(shown - here);
  };

  window.addEventListener("popstate", (event) => {
    if (passing || (!asking && !holdsWork(guard))) return;
    event.stopImmediatePropagation();
    if (!asking && !onShownEntry()) void askThenFollow();
  });

  return {
    /** Follows the entry that the router shows, from each page it commits. */
    follow(router: DataRouter) {
      shown = entryIndex();
      let location = router.state.location;
      router.subscribe((state) => {
        if (state.location === location) return;
        location = state.location;
        shown = entryIndex();
      });
    },
  };
}
