// A stand-in for a bot engine behind the scripted bridge's `engine_request`: it answers the editing
// requests of the database, modules, automation and commands pages and of the workflow editor with the
// engine's reply shapes, keeps what they change, and refuses an action with a seeded French error.

export type WorkflowSeed = {
  id: string;
  enabled?: boolean;
  publishedRevision?: number;
  versions?: unknown[];
  revision?: number;
  draft?: unknown;
  published?: unknown;
};

export type EngineSeed = {
  /** The server's channels and roles; the bot receives member events unless `memberEvents` is false. */
  guildData?: {
    channels: { id: string; name: string }[];
    roles: { id: string; name: string; assignable: boolean }[];
    memberEvents?: boolean;
  };
  database?: {
    connected: boolean;
    path?: string;
    error?: string;
    values?: { owner: string; key: string; value: string; shown?: "cut" | "converted" }[];
    /** The engine's refusal of every connection: answered, and then reported by the status. */
    connectError?: string;
  };
  modules?: unknown;
  exportGuild?: unknown;
  tickets?: unknown;
  ticketRecords?: { id: string; channelId: string; ownerId: string; status: string }[];
  schedules?: Record<string, unknown>[];
  /**
   * Commands, either as the engine lists them (`draft`, `revision`, `published`, `publishedRevision`) or
   * with their saved versions, oldest first (the draft is the last one).
   */
  workflows?: WorkflowSeed[];
  compositions?: { id: string; name: string; revision: number; document: unknown; updatedAt: string }[];
  /** Action → the engine's error, answered with `ok` false. */
  refusals?: Record<string, string>;
  /** Actions whose replies wait until `__engine.release(action)`. */
  held?: string[];
};

/** Runs inside the page: keep it self-contained. */
export function installScriptedEngine(seed: EngineSeed) {
  type Json = Record<string, unknown>;
  const database = { connected: false, values: [], ...(seed.database ?? {}) } as {
    connected: boolean;
    path?: string;
    error?: string;
    values: { owner: string; key: string; value: string; shown?: "cut" | "converted" }[];
    connectError?: string;
  };
  let modules: unknown = seed.modules ?? null;
  let tickets: unknown = seed.tickets ?? null;
  const ticketRecords = seed.ticketRecords ?? [];
  const schedules = seed.schedules ?? [];
  const refusals: Record<string, string> = { ...(seed.refusals ?? {}) };
  type Version = { revision: number; document: Json; origin: string; savedAt: string };
  type Workflow = { id: string; enabled: boolean; publishedRevision?: number; published?: Json; versions: Version[] };
  const VERSION_PAGE = 20;
  const REVISION_CONFLICT = "Cette commande a été modifiée entre-temps : rechargez-la avant de l’enregistrer.";
  const savedAt = (index: number) => new Date(Date.UTC(2026, 11, 1, 9, index)).toISOString();
  const versionsOf = (seeded: WorkflowSeed): Version[] => {
    if (seeded.versions) {
      return seeded.versions.map((document, index) => ({
        revision: index + 1,
        document: document as Json,
        origin: "saved",
        savedAt: savedAt(index),
      }));
    }
    const revision = seeded.revision ?? 1;
    return [{ revision, document: seeded.draft as Json, origin: "saved", savedAt: savedAt(revision) }];
  };
  const publishedOf = (seeded: WorkflowSeed) =>
    (seeded.published ?? seeded.versions?.[(seeded.publishedRevision ?? 0) - 1]) as Json | undefined;
  const workflows: Workflow[] = JSON.parse(JSON.stringify(seed.workflows ?? [])).map((seeded: WorkflowSeed) => ({
    id: seeded.id,
    enabled: seeded.enabled ?? true,
    publishedRevision: seeded.publishedRevision,
    published: publishedOf(seeded),
    versions: versionsOf(seeded),
  }));
  const compositions = JSON.parse(JSON.stringify(seed.compositions ?? [])) as NonNullable<EngineSeed["compositions"]>;
  const held = new Set(seed.held ?? []);
  const waiting = new Map<string, (() => void)[]>();
  let serial = 0;
  const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value));
  const findWorkflow = (id: unknown) => {
    const workflow = workflows.find((candidate) => candidate.id === id);
    if (!workflow) throw new Error("Commande introuvable.");
    return workflow;
  };
  const findVersion = (workflow: Workflow, revision: unknown) => {
    const version = workflow.versions.find((entry) => entry.revision === revision);
    if (!version) throw new Error("Version introuvable.");
    return version;
  };
  const latest = (workflow: Workflow) => workflow.versions[workflow.versions.length - 1]!;
  const workflowRecord = (workflow: Workflow) => {
    return copy({
      id: workflow.id,
      revision: latest(workflow).revision,
      ...(workflow.publishedRevision !== undefined ? { publishedRevision: workflow.publishedRevision } : {}),
      ...(workflow.published ? { published: workflow.published } : {}),
      enabled: workflow.enabled,
      draft: latest(workflow).document,
    });
  };
  const addVersion = (workflow: Workflow, document: Json, origin: string) => {
    const revision = workflow.versions.length ? latest(workflow).revision + 1 : 1;
    workflow.versions.push({ revision, document, origin, savedAt: new Date().toISOString() });
    return workflowRecord(workflow);
  };
  const checkRevision = (workflow: Workflow, expected: unknown) => {
    if (expected !== latest(workflow).revision) throw new Error(REVISION_CONFLICT);
  };

  const handlers: Record<string, (payload: Json) => unknown> = {
    guildData: () => ({ channels: [], roles: [], memberEvents: true, ...(seed.guildData ?? {}) }),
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
      database.path =
        payload.mode === "managed" ? "/data/app.vorlane.client/databases/bot.sqlite" : String(payload.path);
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
    listWorkflows: () => workflows.map(workflowRecord),
    saveWorkflow: (payload) => {
      if (payload.id === undefined) {
        const workflow: Workflow = { id: crypto.randomUUID(), enabled: true, versions: [] };
        workflows.push(workflow);
        return addVersion(workflow, payload.draft as Json, "saved");
      }
      const workflow = findWorkflow(payload.id);
      checkRevision(workflow, payload.expectedRevision);
      return addVersion(workflow, payload.draft as Json, "saved");
    },
    publishWorkflow: (payload) => {
      const workflow = findWorkflow(payload.id);
      workflow.publishedRevision = latest(workflow).revision;
      workflow.published = latest(workflow).document;
      return workflowRecord(workflow);
    },
    inspectWorkflow: (payload) => {
      const record = workflowRecord(findWorkflow(payload.id));
      const name = (record.draft as Json).name;
      return record.published
        ? { status: "registered", checkedAt: new Date().toISOString(), actualName: name, expectedName: name }
        : { status: "not_published", checkedAt: new Date().toISOString(), expectedName: name };
    },
    setWorkflowEnabled: (payload) => {
      findWorkflow(payload.id).enabled = payload.enabled as boolean;
      return null;
    },
    listWorkflowVersions: (payload) => {
      const workflow = findWorkflow(payload.id);
      const page = Number(payload.page ?? 1);
      const newest = [...workflow.versions].reverse().slice((page - 1) * VERSION_PAGE, page * VERSION_PAGE);
      return {
        total: workflow.versions.length,
        // As the engine lists them: one whose document has no name or no list of blocks is marked damaged,
        // naming nothing and counting no block. A fault deeper in the document is seen only when it is asked for.
        versions: newest.map((version) => {
          const readable = typeof version.document?.name === "string" && Array.isArray(version.document.nodes);
          return {
            revision: version.revision,
            name: readable ? version.document.name : "",
            blocks: readable ? (version.document.nodes as unknown[]).length : 0,
            savedAt: version.savedAt,
            published: version.revision === workflow.publishedRevision,
            origin: version.origin,
            ...(readable ? {} : { damaged: true }),
          };
        }),
      };
    },
    getWorkflowVersion: (payload) => findVersion(findWorkflow(payload.id), payload.revision).document,
    restoreWorkflowVersion: (payload) => {
      const workflow = findWorkflow(payload.id);
      checkRevision(workflow, payload.expectedRevision);
      return addVersion(workflow, findVersion(workflow, payload.revision).document, "restored");
    },
    listCompositions: () => copy(compositions),
    saveComposition: (payload) => {
      const existing = compositions.find((model) => model.id === payload.id);
      const model = {
        id: existing?.id ?? `00000000-0000-4000-9000-${String(++serial).padStart(12, "0")}`,
        name: String(payload.name),
        revision: (existing?.revision ?? 0) + 1,
        document: payload.document,
        updatedAt: new Date().toISOString(),
      };
      if (existing) Object.assign(existing, model);
      else compositions.push(model);
      return copy(model);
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
    /** Makes the replies to `action` wait, from now on, until `release(action)`. */
    hold(action: string) {
      held.add(action);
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
