import type { DiscordDestination, RuntimeAction, RuntimeStatus, SavedConfig } from "../api/types";

/** What the shell hands to every page. */
export type PageProps = {
  s: RuntimeStatus | undefined;
  /** The profile's saved configuration; undefined until it is known (while it loads, or after a failed load). */
  saved: SavedConfig | undefined;
  /** Why the saved configuration is not known: the failed load's message, else null. */
  configFailure: string | null;
  busy: boolean;
  connected: boolean;
  run: (action: RuntimeAction, guildId?: string | null) => Promise<RuntimeStatus>;
  open: (destination: DiscordDestination) => Promise<void>;
  notify: (text: string) => void;
};
