import { describe, expect, it } from "vitest";
import { dashboardFigures, recentActivity } from "../../src/pages/dashboardFigures";
import type { RuntimeStatus, SavedConfig } from "../../src/api/types";

const status = (patch: Partial<RuntimeStatus>): RuntimeStatus => ({
  status: "connected",
  logs: [],
  guilds: [],
  publishedGuilds: [],
  ...patch,
});
const guilds = (n: number) => Array.from({ length: n }, (_, i) => ({ id: String(i), name: "s", memberCount: 1 }));
const saved: SavedConfig = {
  config: { applicationId: "123456789012345678", guildId: "", minimizeToTray: true, memberEvents: false },
  tokenSaved: true,
};

describe("dashboard figures", () => {
  it.each([
    ["no status", undefined, { serverCount: "00", commandCount: "00", latency: "—", latencyUnit: undefined }],
    ["three servers", status({ guilds: guilds(3) }), { serverCount: "03" }],
    ["twelve servers", status({ guilds: guilds(12) }), { serverCount: "12" }],
    [
      "/ping and two custom commands",
      status({ publishedGuilds: ["1"], customCommandCount: 2 }),
      { commandCount: "03" },
    ],
    ["custom commands alone", status({ customCommandCount: 2 }), { commandCount: "02" }],
    ["a latency of 0", status({ latency: 0 }), { latency: "0", latencyUnit: "ms" }],
    ["a null latency", status({ latency: null }), { latency: "—", latencyUnit: undefined }],
  ])("with %s", (_, s, expected) => {
    expect(dashboardFigures(s, undefined)).toMatchObject(expected);
  });

  it.each([
    ["token, connected and /ping published", status({ publishedGuilds: ["1"] }), saved, 3, 100],
    ["only the token", status({ status: "stopped" }), saved, 1, 100 / 3],
    ["a connecting bot is not connected", status({ status: "connecting" }), undefined, 0, 0],
  ])("counts the getting-started steps with %s", (_, s, config, done, percent) => {
    const figures = dashboardFigures(s, config);
    expect(figures.stepsDone).toBe(done);
    expect(figures.progressPercent).toBeCloseTo(percent);
  });

  it("shows the bot as configured from the saved configuration, and claims nothing while it is unknown", () => {
    expect(dashboardFigures(undefined, saved).botCount).toBe("01");
    expect(dashboardFigures(undefined, { config: null, tokenSaved: false }).botCount).toBe("00");
    expect(dashboardFigures(undefined, undefined)).toMatchObject({ botCount: "—", configured: null, tokenSaved: null });
  });

  it("lists the last four log entries newest first", () => {
    const logs = [1, 2, 3, 4, 5, 6].map((n) => ({ id: String(n), at: "", level: "info", message: `m${n}` }));
    expect(recentActivity(logs).map((entry) => entry.message)).toEqual(["m6", "m5", "m4", "m3"]);
  });
});
