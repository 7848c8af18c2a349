import type { ReactNode } from "react";
import { isDesktop } from "../api/bridge";
import type { DiscordDestination } from "../api/types";

export type DiscordPageButtonProps = {
  destination: DiscordDestination;
  /** The shell's opener of Discord pages. */
  open: (destination: DiscordDestination) => Promise<void>;
  className: string;
  /** Disabled for the page's own reasons; it always is outside the desktop program, which opens the page. */
  disabled?: boolean;
  "aria-label"?: string;
  title?: string;
  children: ReactNode;
};

/**
 * A button that opens a page of Discord in the browser, once per gesture: the clicks that end a double or
 * triple click (the browser counts them in `detail`) open nothing more, whatever the time the first one
 * took, and neither do the repeats of a held Enter. A click made with the keyboard (`detail` 0) opens it.
 */
export function DiscordPageButton({
  destination,
  open,
  className,
  disabled,
  children,
  ...named
}: DiscordPageButtonProps) {
  return (
    <button
      type="button"
      className={className}
      disabled={!isDesktop || disabled}
      {...named}
      onClick={(event) => {
        if (event.detail <= 1) void open(destination);
      }}
      onKeyDown={(event) => {
        if (event.repeat && event.key === "Enter") event.preventDefault();
      }}
    >
      {children}
    </button>
  );
}
