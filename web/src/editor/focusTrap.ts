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

/** The element that has the focus now, to be given it back when a dialog closes. */
export function focusedElement(): HTMLElement | null {
  return document.activeElement instanceof HTMLElement ? document.activeElement : null;
}
