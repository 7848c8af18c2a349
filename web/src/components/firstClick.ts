import type { MouseEvent } from "react";

/**
 * A click handler that runs `action` once per click gesture: the clicks that end a double or triple
 * click (the browser counts them in `detail`) do nothing, whatever the time that `action` took. A
 * click made with the keyboard (`detail` 0) runs it.
 */
export function onFirstClick(action: () => void): (event: MouseEvent) => void {
  return (event) => {
    if (event.detail <= 1) action();
  };
}
