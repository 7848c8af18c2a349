import { WorkflowError } from "../shared/errors";
import { compareValues, isBlank, safeIntegerOf } from "./values";

/** `database` is the connected local base; `data` the older per-bot storage. */
export type Storage = "database" | "data";
export type Scope = "member" | "server";
export type StorageOperation = "read" | "set" | "add" | "subtract" | "delete";
export type StoredTest = "exists" | "equals" | "gte" | "lte";

/** Key of a stored value in the simulated storage of a run. */
export function storageKey(storage: Storage, scope: Scope, key: string): string {
  return storage === "database" ? `external:${scope}:${key}` : `${scope}:${key}`;
}

/** What an operation leaves behind: the value after it, and what happens to the stored value. */
export interface StorageOutcome {
  value: string;
  write: "store" | "remove" | "keep";
}

const UNSAFE_AMOUNTS = "Les montants doivent être des entiers sûrs.";

/**
 * One read or write of a stored value. `current` is the stored text (nothing when unset,
 * which reads as "0"); `value` the block's rendered value.
 */
export function applyStorageOperation(
  storage: Storage,
  operation: StorageOperation,
  current: string | undefined,
  value: string,
): StorageOutcome {
  const stored = current ?? "0";
  switch (operation) {
    case "read":
      return { value: stored, write: "keep" };
    case "set":
      return { value, write: "store" };
    case "delete":
      return { value: "0", write: "remove" };
    case "add":
    case "subtract": {
      if (storage === "database" && (isBlank(stored) || isBlank(value))) throw new WorkflowError(UNSAFE_AMOUNTS);
      const a = safeIntegerOf(stored);
      const b = safeIntegerOf(value);
      if (a === undefined || b === undefined) throw new WorkflowError(UNSAFE_AMOUNTS);
      const result = operation === "add" ? a + b : a - b;
      if (!Number.isSafeInteger(result)) throw new WorkflowError(UNSAFE_AMOUNTS);
      return { value: String(result), write: "store" };
    }
  }
}

/** The test of a `databaseCondition` block against the stored text (nothing when unset). */
export function testStoredValue(test: StoredTest, stored: string | undefined, value: string): boolean {
  if (test === "exists") return stored !== undefined;
  if (stored === undefined) return false;
  if (test !== "equals" && (isBlank(stored) || isBlank(value))) return false;
  return compareValues(stored, test, value);
}

export interface DebitOutcome {
  /** The balance covered the amount, which was taken. */
  covered: boolean;
  /** The balance afterwards. */
  balance: string;
}

const INVALID_DEBIT = "Le débit exige des montants entiers positifs ou nuls.";

/** A `debit` block: takes the amount when the stored balance (nothing reads as "0") covers it. */
export function applyDebit(stored: string | undefined, amount: string): DebitOutcome {
  const balanceText = stored ?? "0";
  const balance = isBlank(balanceText) ? undefined : safeIntegerOf(balanceText);
  const debit = isBlank(amount) ? undefined : safeIntegerOf(amount);
  if (balance === undefined || debit === undefined || debit < 0) throw new WorkflowError(INVALID_DEBIT);
  if (balance < debit) return { covered: false, balance: String(balance) };
  return { covered: true, balance: String(balance - debit) };
}
