import { storedLanguage } from "../i18n/language";
import { invokeNative, isDesktop } from "./bridge";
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
 * Calls a native command with {botId, ...args}. A refusal given as text (the command's French sentence)
 * becomes the error's message; anything else is a transport failure.
 */
export async function invokeCommand<T>(
  name: string,
  args: Record<string, unknown> = {},
  botId: string = DEFAULT_BOT_ID,
): Promise<T> {
  try {
    return (await invokeNative(name, { botId, ...args })) as T;
  } catch (reason) {
    throw new Error(typeof reason === "string" ? reason : TRANSPORT_ERROR, { cause: reason });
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
      return unwrapReply(await call<EngineReply>("engine_request", { payload })).result as T;
    },
    config: (): Promise<SavedConfig> =>
      isDesktop ? call("load_config") : Promise.resolve({ config: null, tokenSaved: false }),
    save: (config: Config, token?: string | null): Promise<null> =>
      call("save_config", { config, token: token ? token : null }),
    runtime: async (action: RuntimeAction, guildId?: string | null): Promise<RuntimeStatus> => {
      if (!isDesktop) throw new Error(PREVIEW_RUNTIME_ERROR);
      return unwrapReply(await call<EngineReply>("runtime_action", { action, guildId: guildId || null }))
        .data as RuntimeStatus;
    },
    open: (destination: DiscordDestination): Promise<null> => call("open_discord", { destination }),
  };
}

export type Api = ReturnType<typeof createApi>;

/** The client of the default profile, made once. */
export const defaultApi: Api = createApi(DEFAULT_BOT_ID);
