// Screenshots of every page at the window's default size and at the narrow breakpoints, with a connected
// bot, for looking the interface over: node scripts/screenshots.mjs [output folder]
// (SIZES='[[1200,850]]', PATHS=/,/bot and LANGUAGE_PREFERENCE=en narrow it down)
import { mkdir } from "node:fs/promises";
import { chromium } from "playwright-core";
import { serveDist } from "./serve-dist.mjs";
import { CHROMIUM_ARGS, CHROMIUM_EXECUTABLE } from "./chromium.mjs";

const out = process.argv[2] ?? "screenshots";
const SIZES = process.env.SIZES
  ? JSON.parse(process.env.SIZES)
  : [
      [1200, 850],
      [1600, 1000],
      [1150, 850],
      [1000, 760],
      [850, 700],
      [700, 420],
    ];
const PATHS = process.env.PATHS
  ? process.env.PATHS.split(",")
  : ["/", "/bot", "/servers", "/logs", "/settings", "/commands"];

function connectedBridge({ language }) {
  const at = (minutes) => new Date(Date.now() - minutes * 60000).toISOString();
  const status = {
    status: "connected",
    identity: { id: "123456789012345678", name: "Garde du Fort", avatar: null },
    guilds: [
      { id: "111111111111111111", name: "Les Bâtisseurs", memberCount: 128 },
      { id: "222222222222222222", name: "Club de lecture du jeudi soir", memberCount: 42 },
      { id: "333333333333333333", name: "Atelier", memberCount: 7 },
    ],
    publishedGuilds: ["111111111111111111"],
    customCommandCount: 2,
    latency: 48,
    startedAt: at(30),
    pingCount: 5,
    logs: [
      { id: "a1b2c3d4e5", at: at(30), level: "info", message: "Démarrage du moteur." },
      {
        id: "b2c3d4e5f6",
        at: at(29),
        level: "warning",
        message: "Intent Server Members désactivé : événements membres ignorés.",
      },
      { id: "c3d4e5f6a7", at: at(20), level: "error", message: "Connexion interrompue, nouvelle tentative." },
      { id: "d4e5f6a7b8", at: at(19), level: "info", message: "Bot connecté à Discord." },
      { id: "e5f6a7b8c9", at: at(2), level: "info", message: "/ping exécuté sur Les Bâtisseurs." },
    ],
  };
  const answers = {
    load_preferences: { language, minimizeToTray: true, startWithWindows: true, autoStartBot: false },
    list_bots: [
      { id: "legacy", label: "Mon premier bot" },
      { id: "b2", label: "Bot de modération" },
    ],
    load_config: {
      config: { applicationId: "123456789012345678", guildId: "", memberEvents: true, minimizeToTray: true },
      tokenSaved: true,
    },
    runtime_action: { ok: true, data: status },
    backup_status: {
      backups: [
        { createdAt: Date.now() - 3600000, files: 3, id: "b1" },
        { createdAt: Date.now() - 90000000, files: 2, id: "b0" },
      ],
      directory: "/home/camille/.local/share/app.vorlane.client/backups",
      restoreResult: null,
      settings: { enabled: true, intervalHours: 24, retention: 10 },
    },
  };
  window.__VORLANE__ = {
    desktop: true,
    invoke: async (name) => (name in answers ? answers[name] : null),
    listen: () => () => {},
  };
}

await mkdir(out, { recursive: true });
const server = await serveDist();
const browser = await chromium.launch({ executablePath: CHROMIUM_EXECUTABLE, args: CHROMIUM_ARGS });
for (const [width, height] of SIZES) {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.addInitScript(connectedBridge, { language: process.env.LANGUAGE_PREFERENCE ?? "fr" });
  for (const path of PATHS) {
    await page.goto(server.url + path);
    await page.locator(".status-badge, main h1").first().waitFor();
    await page.waitForTimeout(400);
    const name = `${out}/${path.slice(1) || "dashboard"}-${width}x${height}.png`;
    await page.screenshot({ path: name });
    console.log(name);
  }
  await page.close();
}
await browser.close();
await server.close();
