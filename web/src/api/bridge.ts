// The page bridge that the desktop program injects before any script of the page runs.

export type Unsubscribe = () => void;

export type PageBridge = {
  desktop: boolean;
  /**
   * Answers the command's result, or rejects with its French sentence as a text, or, for a refusal that
   * trying again cannot mend, with {error: <sentence>, lasting: true}.
   */
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  /** A handler that returns true takes the event over: the program that sent it is told so. */
  listen(event: string, handler: (payload: unknown) => unknown): Unsubscribe | Promise<Unsubscribe>;
};

declare global {
  interface Window {
    __VORLANE__?: PageBridge;
  }
}

function pageBridge(): PageBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__VORLANE__;
}

/** True inside the desktop program, false in a plain browser; read once, when the script loads. */
export const isDesktop: boolean = pageBridge()?.desktop === true;

/** Calls a native command; rejects with whatever the bridge rejects with, or an Error without bridge. */
export function invokeNative(name: string, args?: Record<string, unknown>): Promise<unknown> {
  const bridge = pageBridge();
  if (!bridge) return Promise.reject(new Error("no page bridge"));
  try {
    return args === undefined ? bridge.invoke(name) : bridge.invoke(name, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

/**
 * Subscribes to a named application event; the returned function removes the subscription. A handler
 * that returns true tells the program that it took the event over.
 */
export function listenNative(event: string, handler: (payload: unknown) => unknown): Unsubscribe {
  const bridge = pageBridge();
  if (!bridge) return () => {};
  let removed = false;
  let remove: Unsubscribe | undefined;
  Promise.resolve(bridge.listen(event, handler)).then(
    (unsubscribe) => (removed ? unsubscribe() : (remove = unsubscribe)),
    () => {},
  );
  return () => {
    removed = true;
    remove?.();
  };
}
