// A stand-in for a connected bot's engine behind the scripted page bridge: it answers `engine_request`
// for the editor's stores (commands with their versions, reusable models, server data) as the engine
// does, keeps what they change, and leaves every other command to the bridge. Install it after
// `installScriptedBridge`.

export type EngineSeed = {
  guildData?: { channels: { id: string; name: string }[]; roles: { id: string; name: string; assignable: boolean }[] };
  /** Commands: each starts with its versions, oldest first; its draft is the last one. */
  workflows?: { id: string; versions: unknown[]; publishedRevision?: number }[];
  compositions?: { id: string; name: string; revision: number; document: unknown; updatedAt: string }[];
  /** Engine action → error text answered instead of its result. */
  refusals?: Record<string, string>;
};

/** Runs inside the page: keep it self-contained. */
export function installScriptedEngine(seed: EngineSeed) {
  type Json = Record<string, unknown>;
  type Version = { revision: number; document: Json; origin: string; savedAt: string };
  type Workflow = { id: string; enabled: boolean; publishedRevision?: number; versions: Version[] };
  const PAGE = 20;
  const CONFLICT = "Cette commande a été modifiée entre-temps : rechargez-la avant de l’enregistrer.";
  const scripted = (window as unknown as { __scripted: { calls: unknown[] } }).__scripted;
  const bridge = (window as unknown as { __VORLANE__: { invoke(name: string, args?: Json): Promise<unknown> } }).__VORLANE__;
  const refusals: Record<string, string> = { ...(seed.refusals ?? {}) };
  const guildData = { channels: [], roles: [], memberEvents: false, ...(seed.guildData ?? {}) };
  const compositions = [...(seed.compositions ?? [])];
  const stamp = (index: number) => new Date(Date.UTC(2026, 11, 1, 9, index)).toISOString();
  const workflows: Workflow[] = (seed.workflows ?? []).map((workflow) => ({
    id: workflow.id,
    enabled: true,
    publishedRevision: workflow.publishedRevision,
    versions: workflow.versions.map((document, index) => ({
      revision: index + 1,
      document: document as Json,
      origin: "saved",
      savedAt: stamp(index),
    })),
  }));
  let serial = 0;

  const fail = (message: string): never => {
    throw message;
  };
  const find = (id: unknown) => workflows.find((workflow) => workflow.id === id) ?? fail("Commande introuvable.");
  const latest = (workflow: Workflow) => workflow.versions[workflow.versions.length - 1]!;
  const record = (workflow: Workflow) => {
    const published = workflow.versions.find((version) => version.revision === workflow.publishedRevision);
    return {
      id: workflow.id,
      revision: latest(workflow).revision,
      ...(published ? { publishedRevision: published.revision, published: published.document } : {}),
      enabled: workflow.enabled,
      draft: latest(workflow).document,
    };
  };
  const addVersion = (workflow: Workflow, document: Json, origin: string) => {
    workflow.versions.push({ revision: latest(workflow).revision + 1, document, origin, savedAt: new Date().toISOString() });
    return record(workflow);
  };
  const checkRevision = (workflow: Workflow, expected: unknown) => {
    if (expected !== latest(workflow).revision) fail(CONFLICT);
  };

  const actions: Record<string, (payload: Json) => unknown> = {
    guildData: () => guildData,
    listWorkflows: () => workflows.map(record),
    saveWorkflow: (payload) => {
      if (payload.id === undefined) {
        const workflow: Workflow = {
          id: `00000000-0000-4000-8000-${String(++serial).padStart(12, "0")}`,
          enabled: true,
          versions: [{ revision: 1, document: payload.draft as Json, origin: "saved", savedAt: new Date().toISOString() }],
        };
        workflows.push(workflow);
        return record(workflow);
      }
      const workflow = find(payload.id);
      checkRevision(workflow, payload.expectedRevision);
      return addVersion(workflow, payload.draft as Json, "saved");
    },
    listWorkflowVersions: (payload) => {
      const workflow = find(payload.id);
      const page = Number(payload.page ?? 1);
      const newest = [...workflow.versions].reverse().slice((page - 1) * PAGE, page * PAGE);
      return {
        total: workflow.versions.length,
        versions: newest.map((version) => ({
          revision: version.revision,
          name: version.document.name,
          blocks: (version.document.nodes as unknown[]).length,
          savedAt: version.savedAt,
          published: version.revision === workflow.publishedRevision,
          origin: version.origin,
        })),
      };
    },
    getWorkflowVersion: (payload) =>
      find(payload.id).versions.find((version) => version.revision === payload.revision)?.document ??
      fail("Version introuvable."),
    restoreWorkflowVersion: (payload) => {
      const workflow = find(payload.id);
      checkRevision(workflow, payload.expectedRevision);
      const version = workflow.versions.find((entry) => entry.revision === payload.revision) ?? fail("Version introuvable.");
      return addVersion(workflow, version.document, "restored");
    },
    listCompositions: () => compositions,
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
      return model;
    },
  };

  const invoke = bridge.invoke.bind(bridge);
  bridge.invoke = (name: string, args?: Json) => {
    const payload = args?.payload as Json | undefined;
    const action = actions[String(payload?.action)];
    if (name !== "engine_request" || !payload || !action) return invoke(name, args);
    scripted.calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
    const refusal = refusals[String(payload.action)];
    if (refusal !== undefined) return Promise.resolve({ ok: false, error: refusal });
    try {
      return Promise.resolve({ ok: true, result: JSON.parse(JSON.stringify(action(payload))) });
    } catch (error) {
      return Promise.resolve({ ok: false, error: String(error) });
    }
  };
}
