import { useCallback, useEffect, useState } from "react";
import type { RuntimeStatus } from "../api/types";

const LAST_GUILD_KEY = "vorlane:lastCommandGuild";

function storedGuild(): string | null {
  try {
    return window.localStorage.getItem(LAST_GUILD_KEY);
  } catch {
    return null;
  }
}

/**
 * The Discord server a page works on. While connected, keeps the current choice when the bot still sees
 * it, else takes the remembered one, else the only server; only the user's own choice is remembered.
 */
export function useGuildSelection(
  status: RuntimeStatus | null | undefined,
  connected: boolean,
): [string, (id: string) => void] {
  const [selected, setSelected] = useState("");
  const guildIds = (status?.guilds ?? []).map((guild) => guild.id).join(",");

  useEffect(() => {
    if (!connected) return;
    const ids = guildIds ? guildIds.split(",") : [];
    setSelected((current) => {
      if (current && ids.includes(current)) return current;
      const stored = storedGuild();
      if (stored && ids.includes(stored)) return stored;
      return ids.length === 1 ? ids[0] : "";
    });
  }, [guildIds, connected]);

  const select = useCallback((id: string) => {
    setSelected(id);
    try {
      window.localStorage.setItem(LAST_GUILD_KEY, id);
    } catch {
      // Remembering the server is a convenience only.
    }
  }, []);

  return [selected, select];
}
