import { RUNTIME_LOG_CAPACITY } from "@vorlane/model";
import { storedLanguage } from "../i18n/language";
import { invokeNative, isDesktop } from "./bridge";
import { storedAnswer } from "./storedRecords";
import type {
  BackupSettings,
  BackupStatus,
  BotProfile,
  Config,
  DiscordDestination,
  EngineReply,
  EngineRequest,
  Preferences,
  RuntimeAction,
  RuntimeStatus,
  SavedConfig,
} from "./types";

export const DEFAULT_BOT_ID = "legacy";

export const TRANSPORT_ERROR = "Communication avec l’application Windows impossible.";
export const ENGINE_REFUSED = "Opération refusée.";
export const PREVIEW_REQUEST_ERROR = "Cette action nécessite l’application Windows et un bot connecté.";
export const PREVIEW_RUNTIME_ERROR = "Ouvrez l’application Windows pour accéder au moteur Discord.";

/**
 * A native command's refusal: its French sentence, and whether it lasts, that is whether the program
 * said that trying again cannot mend it (a stored record that cannot be read) rather than that it may
 * pass.
 */
export class CommandRefusal extends Error {
  readonly lasting: boolean;

  constructor(message: string, lasting: boolean, options?: ErrorOptions) {
    super(message, options);
    this.name = "CommandRefusal";
    this.lasting = lasting;
  }
}

/** Whether a failure is a refusal that trying again cannot mend. */
export function isLastingFailure(failure: unknown): boolean {
  return failure instanceof CommandRefusal && failure.lasting;
}

/** The bridge's rejection for a refusal that lasts; any other refusal is its sentence as a plain text. */
function isLastingRejection(reason: unknown): reason is { error: string; lasting: true } {
  if (typeof reason !== "object" || reason === null) return false;
  const { error, lasting } = reason as Record<string, unknown>;
  return typeof error === "string" && lasting === true;
}

/**
 * Calls a native command with {botId, ...args}. A refusal (the command's French sentence) becomes the
 * error's message; anything else is a transport failure.
 */
export async function invokeCommand<T>(
  name: string,
  args: Record<string, unknown> = {},
  botId: string = DEFAULT_BOT_ID,
): Promise<T> {
  try {
    return (await invokeNative(name, { botId, ...args })) as T;
  } catch (reason) {
    if (typeof reason === "string") throw new CommandRefusal(reason, false, { cause: reason });
    if (isLastingRejection(reason)) throw new CommandRefusal(reason.error, true, { cause: reason });
    throw new Error(TRANSPORT_ERROR, { cause: reason });
  }
}

/** Asks the program to end; sent without any argument. */
export function quitApplication(): void {
  invokeNative("quit_application").catch(() => {});
}

function unwrapReply(reply: EngineReply | null | undefined): EngineReply {
  if (!reply || reply.ok !== true) {
    const error = reply?.error;
    throw new Error(error === null || error === undefined ? ENGINE_REFUSED : String(error));
  }
  return reply;
}

/** A status as the pages keep it: the log's last entries only, however many the engine sends. */
function keptStatus(status: RuntimeStatus): RuntimeStatus {
  const logs = status?.logs;
  if (!Array.isArray(logs) || logs.length <= RUNTIME_LOG_CAPACITY) return status;
  return { ...status, logs: logs.slice(-RUNTIME_LOG_CAPACITY) };
}

function previewBackupStatus(): BackupStatus {
  return {
    settings: { enabled: false, intervalHours: 24, retention: 10 },
    backups: [],
    restoreResult: null,
    directory: "",
  };
}

export function createApi(botId: string) {
  const call = <T>(name: string, args: Record<string, unknown> = {}) => invokeCommand<T>(name, args, botId);

  return {
    botId,
    backupStatus: (): Promise<BackupStatus> =>
      isDesktop ? call("backup_status") : Promise.resolve(previewBackupStatus()),
    backupSettings: (settings: BackupSettings): Promise<null> => call("save_backup_settings", { settings }),
    createBackup: (): Promise<null> => call("create_backup"),
    /** On success the program restarts: the promise never settles. */
    restoreBackup: (id: string): Promise<never> => call("restore_backup", { id }),
    preferences: (): Promise<Preferences> =>
      isDesktop
        ? call("load_preferences")
        : Promise.resolve({
            language: storedLanguage(),
            minimizeToTray: true,
            startWithWindows: false,
            autoStartBot: false,
          }),
    savePreferences: (preferences: Preferences): Promise<Preferences> =>
      isDesktop ? call("save_preferences", { preferences }) : Promise.resolve(preferences),
    bots: (): Promise<BotProfile[]> =>
      isDesktop ? call("list_bots") : Promise.resolve([{ id: DEFAULT_BOT_ID, label: "Mon premier bot" }]),
    createBot: (id: string, label: string): Promise<null> => call("create_bot", { id, label }),
    request: async <T = unknown>(payload: EngineRequest): Promise<T> => {
      if (!isDesktop) throw new Error(PREVIEW_REQUEST_ERROR);
      const { result } = unwrapReply(await call<EngineReply>("engine_request", { payload }));
      return storedAnswer(payload.action, result) as T;
    },
    config: (): Promise<SavedConfig> =>
      isDesktop ? call("load_config") : Promise.resolve({ config: null, tokenSaved: false }),
    save: (config: Config, token?: string | null): Promise<null> =>
      call("save_config", { config, token: token ? token : null }),
    runtime: async (action: RuntimeAction, guildId?: string | null): Promise<RuntimeStatus> => {
      if (!isDesktop) throw new Error(PREVIEW_RUNTIME_ERROR);
      return keptStatus(
        unwrapReply(await call<EngineReply>("runtime_action", { action, guildId: guildId || null }))
          .data as RuntimeStatus,
      );
    },
    open: (destination: DiscordDestination): Promise<null> => call("open_discord", { destination }),
  };
}

export type Api = ReturnType<typeof createApi>;

/** The client of the default profile, made once. */
export const defaultApi: Api = createApi(DEFAULT_BOT_ID);
