import { useQuery } from "@tanstack/react-query";
import type { GuildData, WorkflowRecord } from "@vorlane/model";
import { useApi } from "./ApiContext";
import { queryKeys } from "./queries";

// Engine reads shared by several pages: one cached answer per server serves every page that asks.

/** The server's channels and roles (`guildData`), while the bot is connected and a server is chosen. */
export function useGuildData(guildId: string, connected: boolean) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.guildData(guildId),
    queryFn: () => api.request<GuildData>({ action: "guildData", guildId }),
    enabled: connected && guildId !== "",
  });
}

/** The bot's saved commands (`listWorkflows`), while the bot is connected and a server is chosen. */
export function useWorkflows(guildId: string, connected: boolean) {
  const api = useApi();
  return useQuery({
    queryKey: queryKeys.workflows(guildId),
    queryFn: () => api.request<WorkflowRecord[]>({ action: "listWorkflows", guildId }),
    enabled: connected && guildId !== "",
  });
}
