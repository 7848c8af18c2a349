import { useEffect, useRef, type RefObject } from "react";
import { returnFocus } from "./returnFocus";

/** Any dialog over the page: the editor's, a page's or the program's own. */
export const DIALOG_SELECTOR = '[role="dialog"], [role="alertdialog"]';

/**
 * Keeps Tab and Shift+Tab inside a dialog: from the last element to the first and back. Shift+Tab on
 * the dialog itself, or focus found outside it, goes to the last (Tab: the first). While none of its
 * elements can take the focus (all disabled during its work), the dialog itself keeps it.
 */
function trapTab(event: KeyboardEvent, dialog: HTMLElement, elements: HTMLElement[]): void {
  if (event.key !== "Tab") return;
  if (elements.length === 0) {
    event.preventDefault();
    dialog.focus();
    return;
  }
  const first = elements[0]!;
  const last = elements[elements.length - 1]!;
  const active = document.activeElement;
  const outside = !(active instanceof Node) || !dialog.contains(active);
  if (event.shiftKey && (active === first || active === dialog || outside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || outside)) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * Whether another dialog is drawn over `dialog`. Every dialog is drawn at the end of the document when it
 * opens, so the one on top is the last of them.
 */
function isUnderAnotherDialog(dialog: HTMLElement): boolean {
  return [...document.querySelectorAll(DIALOG_SELECTOR)].some(
    (other) =>
      !dialog.contains(other) && (dialog.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
  );
}

/** Whether the focus is inside a dialog other than `dialog`, one still on screen. */
function isFocusInAnotherDialog(dialog: HTMLElement): boolean {
  const active = document.activeElement;
  return active instanceof Element && !dialog.contains(active) && active.closest(DIALOG_SELECTOR) !== null;
}

/** The enabled buttons of a dialog, in order. */
export function enabledButtons(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll("button")].filter((button) => !button.disabled);
}

/** The enabled controls of a dialog that are on screen, in order. */
export function enabledControls(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>("button, input, select, textarea")].filter(
    (element) => !(element as HTMLButtonElement).disabled && element.getClientRects().length > 0,
  );
}

export type DialogKeys = {
  /** The element that takes the focus when the dialog opens; the dialog itself when none is given. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** The elements that Tab and Shift+Tab cycle through. */
  focusables: (dialog: HTMLElement) => HTMLElement[];
  /** What Escape does, for a dialog that answers it. */
  onEscape?: () => void;
};

/**
 * One layer of the stack of dialogs. The dialog takes the focus when it opens and gives it back when it
 * closes (unless a dialog drawn over it holds it then). Only the dialog on top takes the keys, wherever the
 * focus is: its Escape, and Tab and Shift+Tab kept among its own elements; a dialog under it leaves them.
 */
export function useDialogLayer(dialogRef: RefObject<HTMLElement | null>, keys: DialogKeys): void {
  const current = useRef(keys);
  current.current = keys;

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    (current.current.initialFocus?.current ?? dialog).focus();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || isUnderAnotherDialog(dialog)) return;
      const { onEscape, focusables } = current.current;
      if (event.key === "Escape") {
        if (!onEscape) return;
        // Taken: a dialog under this one, which hears the same key, leaves it.
        event.preventDefault();
        onEscape();
      } else {
        trapTab(event, dialog, focusables(dialog));
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("keydown", onKeyDown);
      if (previous && !isFocusInAnotherDialog(dialog)) returnFocus(previous);
    };
  }, [dialogRef]);
}
