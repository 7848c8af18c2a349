const GIVE_UP_MS = 10_000;

/**
 * Gives focus back to `element` when a dialog closes. An element disabled while the dialog was open
 * (the button that opened it, during its action) gets focus as soon as it is enabled again, unless
 * the user has put focus elsewhere meanwhile or it has left the page.
 */
export function returnFocus(element: HTMLElement): void {
  element.focus();
  if (document.activeElement === element || !element.isConnected) return;
  const stop = () => {
    observer.disconnect();
    document.removeEventListener("focusin", stop);
    clearTimeout(timer);
  };
  const observer = new MutationObserver(() => {
    if (!element.isConnected) return stop();
    if (element.matches(":disabled")) return;
    stop();
    element.focus();
  });
  observer.observe(document.body, { attributes: true, attributeFilter: ["disabled"], subtree: true });
  document.addEventListener("focusin", stop);
  const timer = setTimeout(stop, GIVE_UP_MS);
}
