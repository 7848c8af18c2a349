/**
 * Keeps Tab and Shift+Tab inside a dialog: from the last element to the first and back. Shift+Tab on
 * the dialog itself, or focus found outside it, goes to the last (Tab: the first).
 */
export function trapTab(event: KeyboardEvent, dialog: HTMLElement, elements: HTMLElement[]): void {
  if (event.key !== "Tab" || elements.length === 0) return;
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

/** Any dialog over the page: the editor's, a page's or the program's own. */
export const DIALOG_SELECTOR = '[role="dialog"], [role="alertdialog"]';

/**
 * Whether a key pressed on `target` belongs to another dialog than `dialog`: a question drawn over it
 * keeps its Escape and Tab, which must neither close `dialog` nor draw the focus back into it.
 */
export function isForAnotherDialog(target: EventTarget | null, dialog: HTMLElement): boolean {
  return target instanceof Element && !dialog.contains(target) && target.closest(DIALOG_SELECTOR) !== null;
}

/**
 * Whether another dialog is drawn over `dialog`: one outside it that comes later in the document, such as
 * a question raised while it is open. The keys are then that dialog's, wherever the focus is.
 */
export function isUnderAnotherDialog(dialog: HTMLElement): boolean {
  return [...document.querySelectorAll(DIALOG_SELECTOR)].some(
    (other) =>
      !dialog.contains(other) && (dialog.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0,
  );
}

/** The element that has the focus now, to be given it back when a dialog closes. */
export function focusedElement(): HTMLElement | null {
  return document.activeElement instanceof HTMLElement ? document.activeElement : null;
}
