// A stand-in for the desktop program's page bridge, installed before the page's scripts run. It answers
// the commands with the shapes the program answers, keeps what they change, and records every call.

/**
 * A command's refusal as the program's bridge rejects with it: its French sentence, or, for a refusal
 * that trying again cannot mend, the sentence marked as lasting.
 */
export type Refusal = string | { error: string; lasting: true };

export type BridgeSeed = {
  profiles?: { id: string; label: string }[];
  configs?: Record<string, { applicationId: string; guildId: string; memberEvents: boolean; minimizeToTray: boolean }>;
  tokens?: string[];
  preferences?: { language: string; minimizeToTray: boolean; startWithWindows: boolean; autoStartBot: boolean };
  status?: Record<string, unknown>;
  backups?: { createdAt: number; files: number; id: string }[];
  restoreResult?: string | null;
  /** Command name → refusal answered instead of the command's result. */
  refusals?: Record<string, Refusal>;
  /** Commands whose answers wait until `__scripted.release(name)`. */
  held?: string[];
};

export type RecordedCall = { name: string; args: Record<string, unknown> | undefined };

/** Runs inside the page: keep it self-contained. */
export function installScriptedBridge(seed: BridgeSeed) {
  type Json = Record<string, unknown>;
  const calls: RecordedCall[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => unknown>>();
  const profiles = seed.profiles ?? [{ id: "legacy", label: "Mon premier bot" }];
  const configs: Json = { ...(seed.configs ?? {}) };
  const tokens = new Set(seed.tokens ?? []);
  let preferences = seed.preferences ?? {
    language: "fr",
    minimizeToTray: true,
    startWithWindows: false,
    autoStartBot: false,
  };
  const backupSettings = { enabled: false, intervalHours: 24, retention: 10 };
  const backups = seed.backups ?? [];
  const refusals: Record<string, Refusal> = { ...(seed.refusals ?? {}) };
  const statuses: Record<string, Json> = {};
  const held = new Set(seed.held ?? []);
  const waiting = new Map<string, (() => void)[]>();
  let logSerial = 0;

  const statusOf = (botId: string) =>
    (statuses[botId] ??= {
      status: "stopped",
      logs: [],
      guilds: [],
      publishedGuilds: [],
      customCommandCount: 0,
      latency: null,
      pingCount: 0,
      ...(botId === "legacy" ? (seed.status ?? {}) : {}),
    });
  const log = (status: Json, message: string, level = "info") =>
    (status.logs as Json[]).push({
      id: `log-${++logSerial}-correlation`,
      at: new Date().toISOString(),
      level,
      message,
    });

  const commands: Record<string, (args: Json) => unknown> = {
    load_preferences: () => preferences,
    save_preferences: (args) => (preferences = args.preferences as typeof preferences),
    list_bots: () => profiles,
    create_bot: (args) => {
      const label = String(args.label).trim();
      if (!label) throw "Nom de profil invalide.";
      profiles.push({ id: String(args.id), label });
      return null;
    },
    load_config: (args) => ({
      config: configs[String(args.botId)] ?? null,
      tokenSaved: tokens.has(String(args.botId)),
    }),
    save_config: (args) => {
      const botId = String(args.botId);
      const token = args.token as string | null;
      if (token !== null && (token.length < 20 || /\s/.test(token))) throw "Format du token invalide.";
      if (token !== null) tokens.add(botId);
      configs[botId] = args.config;
      return null;
    },
    runtime_action: (args) => {
      const status = statusOf(String(args.botId));
      if (args.action === "start") {
        status.status = "connected";
        status.startedAt = new Date().toISOString();
        status.latency = 42;
        status.identity = { id: "123456789012345678", name: "Garde du Fort", avatar: null };
        log(status, "Bot connecté à Discord.");
      } else if (args.action === "stop") {
        status.status = "stopped";
        log(status, "Bot arrêté.");
      }
      return { ok: true, data: JSON.parse(JSON.stringify(status)) };
    },
    open_discord: () => null,
    backup_status: () => ({
      backups,
      directory: "/home/user/.local/share/app.vorlane.client/backups",
      restoreResult: seed.restoreResult ?? null,
      settings: backupSettings,
    }),
    save_backup_settings: (args) => (Object.assign(backupSettings, args.settings), null),
    create_backup: () => (
      backups.unshift({ createdAt: Date.now(), files: 2, id: `backup-${backups.length + 1}` }),
      null
    ),
    restore_backup: () => new Promise(() => {}),
    quit_application: () => null,
    // Answered by the scripted engine when the test installs one (scripted-engine.ts).
    engine_request: (args) => {
      const engine = (window as unknown as { __scriptedEngine?: (payload: Json) => Promise<unknown> }).__scriptedEngine;
      if (!engine) throw "Démarrez le bot avant de configurer ses serveurs.";
      return engine(args.payload as Json);
    },
  };

  const answer = (name: string, args?: Json) => {
    if (refusals[name] !== undefined) return Promise.reject(refusals[name]);
    const command = commands[name];
    if (!command) return Promise.reject(`Commande inconnue : ${name}`);
    try {
      // The program answers with JSON: the page never holds the objects that the bridge keeps changing.
      return Promise.resolve(command(args ?? {})).then((result) =>
        result === undefined ? result : JSON.parse(JSON.stringify(result)),
      );
    } catch (refusal) {
      return Promise.reject(refusal);
    }
  };

  const bridge = {
    desktop: true,
    async invoke(name: string, args?: Json) {
      calls.push({ name, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      if (held.has(name)) {
        await new Promise<void>((resolve) => waiting.set(name, [...(waiting.get(name) ?? []), resolve]));
      }
      return answer(name, args);
    },
    listen(event: string, handler: (payload: unknown) => unknown) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
  };

  const scripted = {
    calls,
    /** Hands the event to the page's listeners; answers, as the program's bridge does, whether one took it over. */
    emit(event: string, payload?: unknown) {
      let taken = false;
      for (const handler of listeners.get(event) ?? []) taken = handler(payload) === true || taken;
      return taken;
    },
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    refuse(name: string, message: Refusal | null) {
      if (message === null) delete refusals[name];
      else refusals[name] = message;
    },
    /** Makes the answers to `name` wait, from now on, until `release(name)`. */
    hold(name: string) {
      held.add(name);
    },
    release(name: string) {
      held.delete(name);
      for (const resolve of waiting.get(name) ?? []) resolve();
      waiting.delete(name);
    },
    setStatus(botId: string, patch: Json) {
      Object.assign(statusOf(botId), patch);
    },
  };
  Object.assign(window, { __VORLANE__: bridge, __scripted: scripted });
}
