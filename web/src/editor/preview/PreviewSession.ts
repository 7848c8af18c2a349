import {
  DATA_KEY,
  runWorkflow,
  storageKey,
  validateWorkflow,
  WorkflowError,
  type GuildData,
  type Scope,
  type Storage,
  type TraceEvent,
  type TracePhase,
  type ValueStore,
  type Variables,
  type WorkflowDocument,
} from "@vorlane/model";
import {
  createPreviewAdapter,
  type InteractionAnswer,
  type InteractionRequest,
  type PreviewRunEnv,
  type TranscriptEntry,
} from "./previewAdapter";
import { failureText } from "../failureText";
import { checkRunStart, previewContext } from "./runStart";

export const PREVIEW_INTERRUPTED = "Aperçu interrompu.";
export const PREVIEW_CLOSED = "Aperçu fermé.";
const PREVIEW_FAILED = "Erreur d’aperçu";
const STEP_LIST_LIMIT = 500;
/** Each block entered waits this long, so that the path can be followed on the graph. */
const PACE_MS = 120;

/** One entry of the step list; `serial` tells entries apart once the oldest are dropped. */
export type StepEntry = { serial: number; path: string; nodeId: string; phase: TracePhase; variables: Variables };

/** The test-data form: where a value is stored before a run. */
export type SeedFields = { storage: Storage; scope: Scope; key: string; value: string; status: string };

export interface PreviewState {
  transcript: readonly TranscriptEntry[];
  error: string;
  running: boolean;
  pending: InteractionRequest | null;
  roles: readonly string[];
  channelId: string;
  options: Readonly<Record<string, string>>;
  /** Kinds handled by the generic action, in order, then the closing "Terminé" line. */
  visited: readonly string[];
  stepMode: boolean;
  waitingForStep: boolean;
  /** The document drawn by the graph: the command, or the inner document of a reusable block. */
  graph: WorkflowDocument;
  phases: Readonly<Record<string, TracePhase>>;
  active: string | null;
  variables: Variables;
  steps: readonly StepEntry[];
  seed: SeedFields;
}

export type PreviewSessionOptions = {
  paceMs?: number;
  random?: () => number;
  clock?: () => number;
  interactionTimeoutMs?: number;
};

type Settlers<T> = { resolve: (value: T) => void; reject: (reason: Error) => void };

/**
 * The state of one open preview panel and its runs. A generation counter ends a stopped run at its next
 * adapter call and keeps a stale run from touching the panel; the test data live until the panel closes.
 */
export class PreviewSession {
  private state: PreviewState;
  private readonly listeners = new Set<() => void>();
  private readonly testData = new Map<string, string>();
  private generation = 0;
  private closed = false;
  private path = "";
  private stepSerial = 0;
  // The step list and the node phases as the run writes them, once per trace event; the state gets
  // a copy of them only when it is read, at most once per drawing.
  private stepLog: StepEntry[] = [];
  private readonly phaseLog = new Map<string, TracePhase>();
  private traceChanged = false;
  private stepWaiter: Settlers<void> | null = null;
  private interaction: Settlers<InteractionAnswer> | null = null;

  /**
   * `resources` are the server's channels and roles when the panel opens: the first channel is the
   * simulated one at first.
   */
  constructor(
    document: WorkflowDocument,
    resources: GuildData | undefined,
    private readonly options: PreviewSessionOptions = {},
  ) {
    this.state = {
      transcript: [],
      error: "",
      running: false,
      pending: null,
      roles: [],
      channelId: resources?.channels[0]?.id ?? "",
      options: {},
      visited: [],
      stepMode: false,
      waitingForStep: false,
      graph: document,
      phases: {},
      active: null,
      variables: {},
      steps: [],
      seed: { storage: "database", scope: "member", key: "argent", value: "100", status: "" },
    };
  }

  readonly getState = (): PreviewState => {
    if (this.traceChanged) {
      this.traceChanged = false;
      this.state = { ...this.state, steps: [...this.stepLog], phases: Object.fromEntries(this.phaseLog) };
    }
    return this.state;
  };

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private update(patch: Partial<PreviewState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  setStepMode(stepMode: boolean): void {
    this.update({ stepMode });
  }

  setChannel(channelId: string): void {
    this.update({ channelId });
  }

  setRoles(roles: string[]): void {
    this.update({ roles });
  }

  setOption(name: string, value: string): void {
    this.update({ options: { ...this.state.options, [name]: value } });
  }

  setSeed(patch: Partial<Omit<SeedFields, "status">>): void {
    this.update({ seed: { ...this.state.seed, ...patch } });
  }

  /** Stores the test-data form's value under its storage, scope and key. */
  seedTestData(): void {
    const { storage, scope, key, value } = this.state.seed;
    let status = "Clé invalide.";
    if (DATA_KEY.test(key)) {
      this.testData.set(storageKey(storage, scope, key), value);
      status = "Valeur d’essai préparée. Aucune base réelle modifiée.";
    }
    this.update({ seed: { ...this.state.seed, status } });
  }

  resetTestData(): void {
    this.testData.clear();
    this.update({ transcript: [], visited: [] });
  }

  /** Shows the variables of one entry of the step list. */
  readonly showStep = (index: number): void => {
    const step = this.getState().steps[index];
    if (step) this.update({ variables: step.variables });
  };

  nextStep(): void {
    const waiter = this.stepWaiter;
    this.stepWaiter = null;
    this.update({ waitingForStep: false });
    waiter?.resolve();
  }

  /** Answers the pending interaction. */
  readonly answer = (value: InteractionAnswer): void => {
    const interaction = this.interaction;
    this.interaction = null;
    this.update({ pending: null });
    interaction?.resolve(value);
  };

  private failWaits(message: string): void {
    const waiter = this.stepWaiter;
    const interaction = this.interaction;
    this.stepWaiter = null;
    this.interaction = null;
    waiter?.reject(new WorkflowError(message));
    interaction?.reject(new WorkflowError(message));
  }

  /** Ends the run in progress, silently. */
  stop(): void {
    this.failWaits(PREVIEW_INTERRUPTED);
    this.generation += 1;
    this.update({ waitingForStep: false, pending: null, running: false });
  }

  /** The panel is shown (again, when a development build mounts it twice). */
  open(): void {
    this.closed = false;
  }

  /** The panel is gone: every run ends and nothing more is shown. */
  close(): void {
    this.closed = true;
    this.failWaits(PREVIEW_CLOSED);
    this.generation += 1;
  }

  /**
   * Runs the document on the test data, with the server's channels and roles as they are now; its
   * outcome is shown in the panel's state.
   */
  async run(document: WorkflowDocument, resources?: GuildData): Promise<void> {
    this.stop();
    const generation = this.generation;
    const current = () => !this.closed && this.generation === generation;
    this.path = "";
    this.stepLog = [];
    this.phaseLog.clear();
    this.traceChanged = false;
    this.update({
      transcript: [],
      error: "",
      visited: [],
      phases: {},
      steps: [],
      variables: {},
      graph: document,
      running: true,
    });
    const { roles, channelId, options } = this.state;
    try {
      const workflow = validateWorkflow(document);
      checkRunStart(workflow, options, roles, channelId);
      const adapter = createPreviewAdapter(this.runEnv(current, resources));
      const result = await runWorkflow(workflow, adapter, this.options.clock);
      if (current()) this.update({ visited: [...this.state.visited, `Terminé · ${result.steps} blocs`] });
    } catch (failure) {
      if (current()) this.update({ error: failureText(failure, PREVIEW_FAILED) });
    } finally {
      if (current()) {
        this.stepWaiter = null;
        this.interaction = null;
        this.update({ pending: null, running: false, waitingForStep: false, active: null });
      }
    }
  }

  private runEnv(current: () => boolean, resources: GuildData | undefined): PreviewRunEnv {
    const { roles, channelId, options } = this.state;
    const variables: Variables = {};
    return {
      context: previewContext(options),
      variables,
      roles: new Set(roles),
      channelId,
      resources,
      store: this.store(),
      random: this.options.random ?? Math.random,
      interactionTimeoutMs: this.options.interactionTimeoutMs,
      checkInterrupted: () => {
        if (!current()) throw new WorkflowError(PREVIEW_INTERRUPTED);
      },
      post: (entry) => this.update({ transcript: [...this.state.transcript, entry] }),
      visit: (kind) => this.update({ visited: [...this.state.visited, kind] }),
      ask: (request) =>
        new Promise<InteractionAnswer>((resolve, reject) => {
          this.interaction = { resolve, reject };
          this.update({ pending: request });
        }),
      show: (event) => this.show(event, variables),
    };
  }

  private show(event: TraceEvent, variables: Variables): Promise<void> | undefined {
    const path = event.path.join("/");
    if (path !== this.path) {
      this.phaseLog.clear();
      this.path = path;
    }
    this.phaseLog.set(event.node.id, event.phase);
    const snapshot = { ...variables };
    this.stepLog.push({
      serial: ++this.stepSerial,
      path,
      nodeId: event.node.id,
      phase: event.phase,
      variables: snapshot,
    });
    if (this.stepLog.length > STEP_LIST_LIMIT) this.stepLog.shift();
    this.traceChanged = true;
    this.update({
      graph: event.workflow,
      active: event.phase === "enter" ? event.node.id : null,
      variables: snapshot,
    });
    if (event.phase !== "enter") return undefined;
    if (this.state.stepMode) return this.waitForStep();
    return new Promise((resolve) => setTimeout(resolve, this.options.paceMs ?? PACE_MS));
  }

  private waitForStep(): Promise<void> {
    return new Promise((resolve, reject) => {
      this.stepWaiter = { resolve, reject };
      this.update({ waitingForStep: true });
    });
  }

  private store(): ValueStore {
    const values = this.testData;
    return {
      get: (storage, scope, key) => values.get(storageKey(storage, scope, key)),
      set: (storage, scope, key, value) => void values.set(storageKey(storage, scope, key), value),
      delete: (storage, scope, key) => void values.delete(storageKey(storage, scope, key)),
    };
  }
}
