// A stand-in for a bot engine behind the scripted page bridge: it answers the relayed editor requests
// that the commands page and the workflow editor send, keeps the workflows they save, and records nothing
// itself (the bridge records every `engine_request` call with its payload).

export type EngineSeed = {
  guildData?: { channels: { id: string; name: string }[]; roles: { id: string; name: string; assignable: boolean }[] };
  workflows?: Record<string, unknown>[];
  /** Action → French refusal answered as `{ok: false, error}`. */
  refusals?: Record<string, string>;
};

/** Runs inside the page: keep it self-contained. */
export function installScriptedEngine(seed: EngineSeed) {
  type Json = Record<string, unknown>;
  const workflows: Json[] = JSON.parse(JSON.stringify(seed.workflows ?? []));
  const refusals: Record<string, string> = { ...(seed.refusals ?? {}) };
  const find = (id: unknown) => {
    const record = workflows.find((candidate) => candidate.id === id);
    if (!record) throw new Error("Commande introuvable.");
    return record;
  };
  const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value));

  const actions: Record<string, (payload: Json) => unknown> = {
    guildData: () => ({ channels: [], roles: [], memberEvents: false, ...(seed.guildData ?? {}) }),
    listWorkflows: () => copy(workflows),
    saveWorkflow: (payload) => {
      if (payload.id === undefined) {
        const record = { id: crypto.randomUUID(), revision: 1, enabled: true, draft: payload.draft };
        workflows.push(record);
        return copy(record);
      }
      const record = find(payload.id);
      if (payload.expectedRevision !== record.revision) throw new Error("Conflit de révision.");
      record.revision = (record.revision as number) + 1;
      record.draft = payload.draft;
      return copy(record);
    },
    publishWorkflow: (payload) => {
      const record = find(payload.id);
      record.publishedRevision = record.revision;
      record.published = record.draft;
      return copy(record);
    },
    inspectWorkflow: (payload) => {
      const record = find(payload.id);
      const name = (record.draft as Json).name;
      return record.published
        ? { status: "registered", checkedAt: new Date().toISOString(), actualName: name, expectedName: name }
        : { status: "not_published", checkedAt: new Date().toISOString(), expectedName: name };
    },
    setWorkflowEnabled: (payload) => {
      find(payload.id).enabled = payload.enabled;
      return null;
    },
  };

  const engine = {
    handle(payload: Json) {
      const action = String(payload.action);
      if (refusals[action] !== undefined) return { ok: false, error: refusals[action] };
      const handler = actions[action];
      if (!handler) return { ok: false, error: `Action non simulée : ${action}` };
      try {
        return { ok: true, result: handler(payload) };
      } catch (failure) {
        return { ok: false, error: (failure as Error).message };
      }
    },
    refuse(action: string, message: string | null) {
      if (message === null) delete refusals[action];
      else refusals[action] = message;
    },
    workflows,
  };
  Object.assign(window, { __scriptedEngine: engine });
}
