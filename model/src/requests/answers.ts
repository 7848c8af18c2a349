import type { ModulesConfig } from "../modules/config";
import type { WorkflowDocument } from "../workflow/document";

/** Records the engine answers, with the keys the screens read. */

export interface GuildChannel {
  id: string;
  name: string;
}

export interface GuildRole {
  id: string;
  name: string;
  /** False when the bot cannot give the role. */
  assignable: boolean;
}

export interface GuildData {
  channels: GuildChannel[];
  roles: GuildRole[];
  /** The bot receives member join and leave events. */
  memberEvents: boolean;
}

export interface DatabaseStatus {
  connected: boolean;
  path?: string;
  error?: string;
  guildRows: number;
}

export interface DatabaseValue {
  /** "server" or a member's Discord id. */
  owner: string;
  key: string;
  value: string;
  /**
   * Present when the entry is not what the file holds: "cut" when a text longer than the bounds of
   * a key or a value is shown cut (ending with "…"), "converted" when a value of another SQLite type
   * is shown as text. Such an entry is never written back as it is shown.
   */
  shown?: "cut" | "converted";
}

export interface DatabaseValuePage {
  entries: DatabaseValue[];
  total: number;
}

export interface WorkflowRecord {
  id: string;
  revision: number;
  /** Absent when never published; 0 reads the same. */
  publishedRevision?: number;
  enabled: boolean;
  published?: WorkflowDocument;
  draft: WorkflowDocument;
}

export interface WorkflowVersionEntry {
  revision: number;
  name: string;
  blocks: number;
  savedAt: string;
  published: boolean;
  /** "restored", "migrated", or any other value for an ordinary save. */
  origin: string;
  /**
   * Present (true) when the stored version is no valid document any more: `name` is then "" and
   * `blocks` 0, and the engine refuses to open or restore it.
   */
  damaged?: true;
}

export interface WorkflowVersionPage {
  versions: WorkflowVersionEntry[];
  total: number;
}

export type InspectionStatus = "not_published" | "registered" | "missing" | "different_name";

export interface WorkflowInspection {
  status: InspectionStatus;
  checkedAt: string;
  actualName?: string;
  expectedName: string;
}

export interface CompositionRecord {
  id: string;
  name: string;
  revision: number;
  document: WorkflowDocument;
  updatedAt: string;
}

export type BotStatus = "stopped" | "connecting" | "connected" | "reconnecting" | "error";

export interface RuntimeLogEntry {
  id: string;
  at: string;
  level: string;
  message: string;
}

export interface BotIdentity {
  id: string;
  name: string;
  avatar: string | null;
}

export interface BotGuild {
  id: string;
  name: string;
  memberCount: number;
}

export interface RuntimeStatus {
  status: BotStatus;
  /** Oldest first. */
  logs: RuntimeLogEntry[];
  identity?: BotIdentity;
  guilds: BotGuild[];
  publishedGuilds: string[];
  customCommandCount: number;
  latency: number | null;
  startedAt?: string;
  pingCount: number;
}

/** The engine's one-line reply to a request. */
export interface EngineReply<T = unknown> {
  ok: boolean;
  error?: string;
  /** Relayed actions. */
  result?: T;
  /** Runtime actions. */
  data?: RuntimeStatus;
}

/** The `importGuild` answer: the module settings now in force. */
export type ImportGuildResult = ModulesConfig;
