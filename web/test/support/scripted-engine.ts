// A stand-in for a bot engine behind the scripted bridge's `engine_request`: it answers the editing
// requests of the database, modules, automation and commands pages and of the workflow editor with the
// engine's reply shapes, keeps what they change, and refuses an action with a seeded French error.

export type EngineSeed = {
  /** The server's channels and roles; the bot receives member events unless `memberEvents` is false. */
  guildData?: { channels: { id: string; name: string }[]; roles: { id: string; name: string; assignable: boolean }[]; memberEvents?: boolean };
  database?: {
    connected: boolean;
    path?: string;
    error?: string;
    values?: { owner: string; key: string; value: string }[];
    /** The engine's refusal of every connection: answered, and then reported by the status. */
    connectError?: string;
  };
  modules?: unknown;
  exportGuild?: unknown;
  tickets?: unknown;
  ticketRecords?: { id: string; channelId: string; ownerId: string; status: string }[];
  schedules?: Record<string, unknown>[];
  workflows?: Record<string, unknown>[];
  /** Action → the engine's error, answered with `ok` false. */
  refusals?: Record<string, string>;
  /** Actions whose replies wait until `s.release(action)`. */
  held?: string[];
};

/** Runs inside the page: keep it self-contained. */
export function installScriptedEngine(seed: EngineSeed) {
  type Json = Record<string, unknown>;
  const database = { connected: false, values: [], ...(seed.database ?? {}) } as {
    connected: boolean;
    path?: string;
    error?: string;
    values: { owner: string; key: string; value: string }[];
    connectError?: string;
  };
  let modules: unknown = seed.modules ?? null;
  let tickets: unknown = seed.tickets ?? null;
  const ticketRecords = seed.ticketRecords ?? [];
  const schedules = seed.schedules ?? [];
  const refusals: Record<string, string> = { ...(seed.refusals ?? {}) };
  const workflows: Json[] = JSON.parse(JSON.stringify(seed.workflows ?? []));
  const held = new Set(seed.held ?? []);
  const waiting = new Map<string, (() => void)[]>();
  let serial = 0;
  const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value));
  const findWorkflow = (id: unknown) => {
    const record = workflows.find((candidate) => candidate.id === id);
    if (!record) throw new Error("Commande introuvable.");
    return record;
  };

  const handlers: Record<string, (payload: Json) => unknown> = {
    guildData: () => ({ channels: [], roles: [], memberEvents: true, ...seed.guildData }),
    databaseStatus: () => ({
      connected: database.connected,
      ...(database.path ? { path: database.path } : {}),
      ...(database.error ? { error: database.error } : {}),
      guildRows: database.values.length,
    }),
    connectDatabase: (payload) => {
      if (database.connectError) {
        database.error = database.connectError;
        return { connected: false, error: database.connectError };
      }
      database.connected = true;
      database.error = undefined;
      database.path = payload.mode === "managed" ? "/data/app.vorlane.client/databases/bot.sqlite" : String(payload.path);
      return { connected: true };
    },
    disconnectDatabase: () => {
      database.connected = false;
      database.path = undefined;
      return null;
    },
    listDatabaseValues: (payload) => {
      const search = String(payload.search ?? "");
      const page = Number(payload.page ?? 1);
      const matching = database.values.filter((entry) => entry.key.includes(search));
      return { entries: matching.slice((page - 1) * 25, page * 25), total: matching.length };
    },
    writeDatabaseValue: (payload) => {
      const { owner, key, operation } = payload as { owner: string; key: string; operation: string };
      const index = database.values.findIndex((entry) => entry.owner === owner && entry.key === key);
      if (operation === "delete") {
        if (index >= 0) database.values.splice(index, 1);
        return null;
      }
      const current = index >= 0 ? database.values[index].value : "0";
      let value = String(payload.value);
      if (operation === "add" || operation === "subtract") {
        if (!/^-?\d+$/.test(value)) throw new Error("Montant entier attendu.");
        value = String(Number(current) + (operation === "add" ? 1 : -1) * Number(value));
      }
      if (index >= 0) database.values[index].value = value;
      else database.values.push({ owner, key, value });
      return value;
    },
    loadModules: () => modules,
    saveModules: (payload) => ((modules = payload.config), null),
    publishRules: () => null,
    publishModeration: () => null,
    exportGuild: () => seed.exportGuild ?? { modules },
    importGuild: (payload) => ((modules = (payload.backup as Json).modules ?? payload.backup), modules),
    listWorkflows: () => copy(workflows),
    saveWorkflow: (payload) => {
      if (payload.id === undefined) {
        const record = { id: crypto.randomUUID(), revision: 1, enabled: true, draft: payload.draft };
        workflows.push(record);
        return copy(record);
      }
      const record = findWorkflow(payload.id);
      if (payload.expectedRevision !== record.revision) throw new Error("Conflit de révision.");
      record.revision = (record.revision as number) + 1;
      record.draft = payload.draft;
      return copy(record);
    },
    publishWorkflow: (payload) => {
      const record = findWorkflow(payload.id);
      record.publishedRevision = record.revision;
      record.published = record.draft;
      return copy(record);
    },
    inspectWorkflow: (payload) => {
      const record = findWorkflow(payload.id);
      const name = (record.draft as Json).name;
      return record.published
        ? { status: "registered", checkedAt: new Date().toISOString(), actualName: name, expectedName: name }
        : { status: "not_published", checkedAt: new Date().toISOString(), expectedName: name };
    },
    setWorkflowEnabled: (payload) => {
      findWorkflow(payload.id).enabled = payload.enabled;
      return null;
    },
    loadTickets: () => tickets,
    saveTickets: (payload) => ((tickets = payload.config), null),
    publishTicketPanel: () => null,
    listTickets: () => ticketRecords,
    changeTicket: (payload) => {
      const ticket = ticketRecords.find((record) => record.id === payload.id);
      if (ticket) ticket.status = payload.operation === "close" ? "closed" : "open";
      return null;
    },
    listSchedules: () => schedules,
    saveSchedule: (payload) => {
      const schedule = { ...(payload.schedule as Json) };
      const index = schedules.findIndex((item) => item.id === schedule.id);
      if (index >= 0) schedules[index] = schedule;
      else schedules.push({ ...schedule, id: `00000000-0000-4000-8000-${String(++serial).padStart(12, "0")}` });
      return null;
    },
    deleteSchedule: (payload) => {
      const index = schedules.findIndex((item) => item.id === payload.id);
      if (index >= 0) schedules.splice(index, 1);
      return null;
    },
  };

  const answer = (payload: Json) => {
    const action = String(payload.action);
    if (refusals[action] !== undefined) return { ok: false, error: refusals[action] };
    const handler = handlers[action];
    if (!handler) return { ok: false, error: "Action non autorisée." };
    try {
      return { ok: true, result: handler(payload) };
    } catch (failure) {
      return { ok: false, error: (failure as Error).message };
    }
  };

  const engine = async (payload: Json) => {
    const action = String(payload.action);
    if (held.has(action)) {
      await new Promise<void>((resolve) => waiting.set(action, [...(waiting.get(action) ?? []), resolve]));
    }
    return answer(payload);
  };

  const controls = {
    refuse(action: string, error: string | null) {
      if (error === null) delete refusals[action];
      else refusals[action] = error;
    },
    release(action: string) {
      held.delete(action);
      for (const resolve of waiting.get(action) ?? []) resolve();
      waiting.delete(action);
    },
    database,
    get modules() {
      return modules;
    },
    schedules,
    workflows,
  };
  Object.assign(window, { __scriptedEngine: engine, __engine: controls });
}
