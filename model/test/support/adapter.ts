import {
  renderTemplate,
  runComposition,
  runLocalBlock,
  storageKey,
  type TraceEvent,
  type Variables,
  type WorkflowAdapter,
  type ValueStore,
} from "../../src/index";

/** A store over a plain map, keyed as the simulated storage keys its values. */
export function mapStore(values = new Map<string, string>()): ValueStore & { values: Map<string, string> } {
  return {
    values,
    get: (storage, scope, key) => values.get(storageKey(storage, scope, key)),
    set: (storage, scope, key, value) => void values.set(storageKey(storage, scope, key), value),
    delete: (storage, scope, key) => void values.delete(storageKey(storage, scope, key)),
  };
}

export interface Recording {
  adapter: WorkflowAdapter;
  variables: Variables;
  events: TraceEvent[];
  posted: string[];
  /** "phase path/node" lines, e.g. "enter c/message". */
  trail(): string[];
}

/** An adapter that runs local blocks on a map store and records what it sees. */
export function recordingAdapter(overrides: Partial<WorkflowAdapter> = {}): Recording {
  const variables: Variables = {};
  const events: TraceEvent[] = [];
  const posted: string[] = [];
  const store = mapStore();
  const render = (text: string) => renderTemplate(text, { username: "Visiteur" }, variables);
  const adapter: WorkflowAdapter = {
    assertAllowed: () => {},
    trace: (event) => void events.push(event),
    message: (text) => void posted.push(render(text)),
    embed: (data) => void posted.push(render(data.title)),
    condition: () => true,
    role: () => {},
    composition: (node, runInner) => runComposition(node.data, variables, render, runInner),
    action: (node) => {
      if (node.kind === "log") return void posted.push(render(node.data.text));
      const done = runLocalBlock(node, { variables, render, store });
      if (!done) throw new Error(`unexpected ${node.kind}`);
      return done.branch;
    },
    ...overrides,
  };
  const trail = () => events.map((event) => `${event.phase} ${[...event.path, event.node.id].join("/")}`);
  return { adapter, variables, events, posted, trail };
}
