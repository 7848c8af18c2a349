// Shapes exchanged with the native side and the bot engine.

export type BotProfile = { id: string; label: string };

export type Config = {
  applicationId: string;
  guildId: string;
  minimizeToTray: boolean;
  memberEvents: boolean;
};

export type SavedConfig = { config: Config | null; tokenSaved: boolean };

export type Language = "fr" | "en";

export type Preferences = {
  language: string;
  minimizeToTray: boolean;
  startWithWindows: boolean;
  autoStartBot: boolean;
};

export type BackupSettings = { enabled: boolean; intervalHours: number; retention: number };

export type BackupSummary = { createdAt: number; files: number; id: string };

export type BackupStatus = {
  backups: BackupSummary[];
  directory: string;
  restoreResult: string | null;
  settings: BackupSettings;
};

export type RuntimeState = "stopped" | "connecting" | "connected" | "reconnecting" | "error";

export type RuntimeLogEntry = { id: string; at: string; level: string; message: string };

export type RuntimeGuild = { id: string; name: string; memberCount: number };

export type RuntimeStatus = {
  status: RuntimeState;
  logs: RuntimeLogEntry[];
  identity?: { id: string; name: string; avatar: string | null };
  guilds: RuntimeGuild[];
  publishedGuilds: unknown[];
  customCommandCount?: number;
  latency?: number | null;
  startedAt?: string;
  pingCount?: number;
};

export type RuntimeAction = "status" | "start" | "stop" | "publishPing";

export type DiscordDestination = "portal" | "invite" | "inviteModules";

/** One line of reply from a bot engine, relayed unchanged by the native side. */
export type EngineReply = { ok?: boolean; error?: string | null; result?: unknown; data?: unknown };

/** An editing request for the engine: its action, the server it concerns, and the action's own keys. */
export type EngineRequest = { action: string; guildId: string; [key: string]: unknown };
