import type { WorkflowNode } from "./document";
import { applyDebit, applyStorageOperation, testStoredValue, type Scope, type Storage } from "./storage";
import { compareValues, computeMath, drawRandomNumber, type Variables } from "./values";

/** Stored values of a run, addressed by storage, scope and key. */
export interface ValueStore {
  get(storage: Storage, scope: Scope, key: string): string | undefined;
  set(storage: Storage, scope: Scope, key: string, value: string): void;
  delete(storage: Storage, scope: Scope, key: string): void;
}

export interface LocalBlockEnv {
  variables: Variables;
  /** Renders a template over the run's context and current variables. */
  render(text: string): string;
  store: ValueStore;
  random?: () => number;
}

const yesNo = (value: boolean) => (value ? "true" : "false");

/**
 * Carries out a block that works only on the run's variables and stored values. Answers
 * `{ branch }` (nothing for `next`), or nothing when the block is not of such a kind.
 */
export function runLocalBlock(node: WorkflowNode, env: LocalBlockEnv): { branch?: string } | undefined {
  const { variables, render, store } = env;
  switch (node.kind) {
    case "setVariable":
      variables[node.data.key] = render(node.data.value);
      return {};
    case "compare":
      return { branch: yesNo(compareValues(render(node.data.left), node.data.operator, render(node.data.right))) };
    case "database":
    case "data": {
      const { key, scope, operation, value, result } = node.data;
      const outcome = applyStorageOperation(node.kind, operation, store.get(node.kind, scope, key), render(value));
      if (outcome.write === "store") store.set(node.kind, scope, key, outcome.value);
      if (outcome.write === "remove") store.delete(node.kind, scope, key);
      variables[result] = outcome.value;
      return {};
    }
    case "databaseCondition": {
      const { key, scope, test, value } = node.data;
      return { branch: yesNo(testStoredValue(test, store.get("database", scope, key), render(value))) };
    }
    case "debit": {
      const { key, scope, amount, result } = node.data;
      const outcome = applyDebit(store.get("database", scope, key), render(amount));
      if (outcome.covered) store.set("database", scope, key, outcome.balance);
      variables[result] = outcome.balance;
      return { branch: yesNo(outcome.covered) };
    }
    case "math":
      variables[node.data.result] = computeMath(render(node.data.left), node.data.calculation, render(node.data.right));
      return {};
    case "randomNumber":
      variables[node.data.result] = drawRandomNumber(node.data.min, node.data.max, env.random);
      return {};
    default:
      return undefined;
  }
}
