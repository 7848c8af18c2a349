import type { DiscordDestination, RuntimeAction, RuntimeStatus, SavedConfig } from "../api/types";

/** What the shell hands to every page. */
export type PageProps = {
  s: RuntimeStatus | undefined;
  saved: SavedConfig | undefined;
  busy: boolean;
  connected: boolean;
  run: (action: RuntimeAction, guildId?: string | null) => Promise<RuntimeStatus>;
  open: (destination: DiscordDestination) => Promise<void>;
  notify: (text: string) => void;
};
