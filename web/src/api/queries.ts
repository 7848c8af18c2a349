import { QueryClient } from "@tanstack/react-query";

/** One cache per selected profile: no retries, no refetch when the window regains focus. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: { queries: { retry: false, refetchOnWindowFocus: false }, mutations: { retry: false } },
  });
}

/** What a part of a page reads of a query it is handed: the answer, once there, and the failure. */
export type QueryView<T> = { data?: T; isError: boolean; error: Error | null };

/** Query keys shared by the pages; each profile has its own cache, so no key names the profile. */
export const queryKeys = {
  config: ["config"] as const,
  runtime: ["runtime"] as const,
  preferences: ["preferences"] as const,
  backups: ["backups"] as const,
  workflows: (guild: string) => ["workflows", guild] as const,
  guildData: (guild: string) => ["guildData", guild] as const,
  modules: (guild: string) => ["modules", guild] as const,
  tickets: (guild: string) => ["tickets", guild] as const,
  ticketRecords: (guild: string) => ["ticketRecords", guild] as const,
  schedules: (guild: string) => ["schedules", guild] as const,
  database: (guild: string) => ["database", guild] as const,
  databaseValues: (guild: string, search: string, page: number) => ["databaseValues", guild, search, page] as const,
  compositions: (guild: string) => ["compositions", guild] as const,
  workflowHistory: (guild: string, workflowId: string, revision: number, page: number) =>
    ["workflowHistory", guild, workflowId, revision, page] as const,
};
