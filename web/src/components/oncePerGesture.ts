import type { KeyboardEvent, MouseEvent } from "react";

/**
 * The handlers of a button whose `action` runs once per gesture: the clicks that end a double or triple
 * click (the browser counts them in `detail`) do nothing, whatever the time that `action` took, and
 * neither do the repeats of a held Enter. A click made with the keyboard (`detail` 0) runs it.
 */
export function oncePerGesture(action: () => void) {
  return {
    onClick(event: MouseEvent) {
      if (event.detail <= 1) action();
    },
    onKeyDown(event: KeyboardEvent) {
      if (event.repeat && event.key === "Enter") event.preventDefault();
    },
  };
}
