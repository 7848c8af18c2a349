import type { RuntimeLogEntry, RuntimeStatus, SavedConfig } from "../api/types";
import { twoDigits } from "./format";

/**
 * The dashboard's indicators and progress, computed from the latest status and saved configuration.
 * Until the configuration is known (while it loads, or after its load failed) `configured` and
 * `tokenSaved` are null and the bot's figure reads "—": nothing is claimed either way.
 */
export function dashboardFigures(s: RuntimeStatus | undefined, saved: SavedConfig | undefined) {
  const configured = saved === undefined ? null : Boolean(saved.config);
  const tokenSaved = saved === undefined ? null : saved.tokenSaved === true;
  const connected = s?.status === "connected";
  const pingPublished = (s?.publishedGuilds?.length ?? 0) > 0;
  const latency = s?.latency ?? null;
  const stepsDone = Number(tokenSaved === true) + Number(connected) + Number(pingPublished);
  return {
    configured,
    tokenSaved,
    connected,
    pingPublished,
    botCount: configured === null ? "—" : configured ? "01" : "00",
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
