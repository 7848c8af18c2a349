import { WorkflowError } from "../shared/errors";
import { choicesOf, YES_NO_KINDS } from "./blocks";
import { EXECUTION_BOUNDS, MAX_STEPS } from "./bounds";
import type { BlockData, WorkflowDocument, WorkflowNode, WorkflowNodeOf } from "./document";
import { triggerOf, validateWorkflow } from "./validate";

type MaybePromise<T> = T | Promise<T>;

export type TracePhase = "enter" | "exit" | "error";

export interface TraceEvent {
  node: WorkflowNode;
  /** The document being walked: the command, or the inner document of a reusable block. */
  workflow: WorkflowDocument;
  /** Ids of the reusable blocks being run, outermost first. */
  path: string[];
  phase: TracePhase;
  steps: number;
  branch?: string;
  error?: string;
}

/** What a run does with each block; any operation may throw to end the run. */
export interface WorkflowAdapter {
  assertAllowed(node: WorkflowNode): MaybePromise<void>;
  trace?(event: TraceEvent): MaybePromise<void>;
  message(text: string): MaybePromise<void>;
  embed(data: BlockData<"embed">): MaybePromise<void>;
  condition(field: BlockData<"condition">["field"], value: string): MaybePromise<boolean>;
  role(roleId: string, remove: boolean): MaybePromise<void>;
  /** Must call `runInner`, which walks the block's inner document. */
  composition?(node: WorkflowNodeOf<"composition">, runInner: () => Promise<void>): MaybePromise<void>;
  /** Answers the branch to follow, or nothing for `next`. */
  action?(node: WorkflowNode): MaybePromise<string | void | undefined>;
}

export interface RunResult {
  steps: number;
  durationMs: number;
}

export const LIMIT_MESSAGE = "Limite technique de durée ou d’étapes dépassée.";
export const BLOCK_FAILURE_MESSAGE = "Échec du bloc.";

interface RunState {
  adapter: WorkflowAdapter;
  clock: () => number;
  start: number;
  steps: number;
}

/** The monotonic clock of Node.js and of browsers, which no change of the system's time moves. */
declare const performance: { now(): number };

/**
 * Walks a command's blocks from its trigger, handing each block to the adapter. The run's duration is
 * measured on `clock`, by default the monotonic clock: setting the system's time forward while a block
 * waits (for a member's answer) never ends the run.
 */
export async function runWorkflow(
  document: unknown,
  adapter: WorkflowAdapter,
  clock: () => number = () => performance.now(),
): Promise<RunResult> {
  const workflow = validateWorkflow(document);
  const state: RunState = { adapter, clock, start: clock(), steps: 0 };
  await walk(workflow, [], state);
  return { steps: state.steps, durationMs: clock() - state.start };
}

function firstTargets(workflow: WorkflowDocument): Map<string, WorkflowNode> {
  const byId = new Map(workflow.nodes.map((node) => [node.id, node]));
  const targets = new Map<string, WorkflowNode>();
  for (const edge of workflow.edges) {
    const key = `${edge.source}\u0000${edge.branch}`;
    const target = byId.get(edge.target);
    if (target && !targets.has(key)) targets.set(key, target);
  }
  return targets;
}

async function walk(workflow: WorkflowDocument, path: string[], state: RunState): Promise<void> {
  const { adapter } = state;
  const targets = firstTargets(workflow);
  const trace = (event: Omit<TraceEvent, "workflow" | "path" | "steps">) =>
    adapter.trace?.({ ...event, workflow, path, steps: state.steps });
  let node: WorkflowNode | undefined = triggerOf(workflow);
  while (node) {
    state.steps += 1;
    if (state.steps > MAX_STEPS || state.clock() - state.start > EXECUTION_BOUNDS.maxDurationMs) {
      throw new WorkflowError(LIMIT_MESSAGE);
    }
    await adapter.assertAllowed(node);
    await trace({ node, phase: "enter" });
    let branch: string;
    try {
      branch = await runBlock(node, path, state);
      await trace({ node, phase: "exit", branch });
    } catch (error) {
      await trace({
        node,
        phase: "error",
        error: error instanceof WorkflowError ? error.message : BLOCK_FAILURE_MESSAGE,
      });
      throw error;
    }
    if (node.kind === "stop") return;
    node = targets.get(`${node.id}\u0000${branch}`);
  }
}

async function runBlock(node: WorkflowNode, path: string[], state: RunState): Promise<string> {
  const { adapter } = state;
  let branch = "next";
  switch (node.kind) {
    case "message":
      await adapter.message(node.data.text);
      break;
    case "embed":
      await adapter.embed(node.data);
      break;
    case "condition":
      branch = (await adapter.condition(node.data.field, node.data.value)) ? "true" : "false";
      break;
    case "addRole":
    case "removeRole":
      await adapter.role(node.data.roleId, node.kind === "removeRole");
      break;
    case "composition": {
      if (!adapter.composition) throw new WorkflowError("Adaptateur de bloc réutilisable manquant.");
      const inner = validateWorkflow(node.data.document);
      await adapter.composition(node, () => walk(inner, [...path, node.id], state));
      break;
    }
    case "slash":
    case "stop":
      break;
    default:
      if (!adapter.action) throw new WorkflowError("Adaptateur manquant pour ce bloc.");
      branch = (await adapter.action(node)) || "next";
  }
  checkBranch(node, branch);
  return branch;
}

function checkBranch(node: WorkflowNode, branch: string): void {
  const choices = choicesOf(node);
  if (choices && !choices.some((choice) => branch === `choice:${choice.value}`)) {
    throw new WorkflowError("Option de menu invalide.");
  }
  if (YES_NO_KINDS.has(node.kind) && node.kind !== "condition" && branch !== "true" && branch !== "false") {
    throw new WorkflowError("Résultat de comparaison invalide.");
  }
}
