import type { RuntimeLogEntry, RuntimeStatus, SavedConfig } from "../api/types";
import { twoDigits } from "./format";

/** The dashboard's indicators and progress, computed from the latest status and saved configuration. */
export function dashboardFigures(s: RuntimeStatus | undefined, saved: SavedConfig | undefined) {
  const configured = Boolean(saved?.config);
  const tokenSaved = saved?.tokenSaved === true;
  const connected = s?.status === "connected";
  const pingPublished = (s?.publishedGuilds?.length ?? 0) > 0;
  const latency = s?.latency ?? null;
  const stepsDone = Number(tokenSaved) + Number(connected) + Number(pingPublished);
  return {
    configured,
    tokenSaved,
    connected,
    pingPublished,
    botCount: configured ? "01" : "00",
    serverCount: twoDigits(s?.guilds?.length ?? 0),
    commandCount: twoDigits(Number(pingPublished) + (s?.customCommandCount ?? 0)),
    latency: latency === null ? "—" : String(latency),
    latencyUnit: latency === null ? undefined : "ms",
    stepsDone,
    progressPercent: (stepsDone / 3) * 100,
  };
}

/** The last four log entries, newest first. */
export function recentActivity(logs: RuntimeLogEntry[] | undefined): RuntimeLogEntry[] {
  return (logs ?? []).slice(-4).reverse();
}
