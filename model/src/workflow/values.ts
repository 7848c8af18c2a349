import { WorkflowError } from "../shared/errors";
import { RENDERED_TEXT_MAX_LENGTH, RENDERED_TEXT_TOO_LONG } from "../shared/limits";
import { ownValue } from "../shared/tables";

/** Token name to text: `username`, `user`, `server`, `count` and `option:<name>`. */
export type TemplateContext = Readonly<Record<string, string>>;
/** Variable name to text. */
export type Variables = Record<string, string>;

const TOKEN = /\{(username|user|server|count|option:[a-z][a-z0-9_-]{0,31}|var:([a-z][a-z0-9_]{0,31}))\}/g;

/**
 * Replaces the template tokens in one left-to-right pass; inserted text is never scanned again. A text
 * that grows past `RENDERED_TEXT_MAX_LENGTH` fails as soon as it does, before any more of it is built.
 */
export function renderTemplate(text: string, context: TemplateContext, variables: Readonly<Variables>): string {
  let rendered = "";
  let copied = 0;
  for (const match of text.matchAll(TOKEN)) {
    const [token, name, variable] = match;
    const value = (variable === undefined ? ownValue(context, name!) : ownValue(variables, variable)) ?? "";
    rendered += text.slice(copied, match.index) + value;
    copied = match.index + token.length;
    if (rendered.length > RENDERED_TEXT_MAX_LENGTH) throw new WorkflowError(RENDERED_TEXT_TOO_LONG);
  }
  rendered += text.slice(copied);
  if (rendered.length > RENDERED_TEXT_MAX_LENGTH) throw new WorkflowError(RENDERED_TEXT_TOO_LONG);
  return rendered;
}

export type CompareOperator = "equals" | "contains" | "gte" | "lte";

function isBlank(value: string): boolean {
  return value.trim() === "";
}

export function compareValues(left: string, operator: CompareOperator, right: string): boolean {
  switch (operator) {
    case "equals":
      return left === right;
    case "contains":
      return left.includes(right);
    case "gte":
    case "lte": {
      const a = Number(left);
      const b = Number(right);
      if (!Number.isFinite(a) || !Number.isFinite(b)) return false;
      return operator === "gte" ? a >= b : a <= b;
    }
  }
}

export type Calculation = "add" | "subtract" | "multiply" | "divide" | "min" | "max";

const CALCULATIONS: Record<Calculation, (a: number, b: number) => number> = {
  add: (a, b) => a + b,
  subtract: (a, b) => a - b,
  multiply: (a, b) => a * b,
  divide: (a, b) => a / b,
  min: (a, b) => Math.min(a, b),
  max: (a, b) => Math.max(a, b),
};

export function computeMath(left: string, calculation: Calculation, right: string): string {
  if (isBlank(left) || isBlank(right)) throw new WorkflowError("Renseignez les deux nombres du calcul.");
  const a = Number(left);
  const b = Number(right);
  if (!Number.isFinite(a) || !Number.isFinite(b)) throw new WorkflowError("Calcul : nombres invalides.");
  if (calculation === "divide" && b === 0) throw new WorkflowError("La division par zéro est impossible.");
  const result = CALCULATIONS[calculation](a, b);
  if (!Number.isFinite(result) || Math.abs(result) > Number.MAX_SAFE_INTEGER) {
    throw new WorkflowError("Résultat de calcul hors limites numériques.");
  }
  return String(result);
}

export const DRAW_LIMIT = 1000000;

export function drawRandomNumber(min: number, max: number, random: () => number = Math.random): string {
  if (!Number.isInteger(min) || !Number.isInteger(max) || min > max || min < -DRAW_LIMIT || max > DRAW_LIMIT) {
    throw new WorkflowError("Bornes du tirage invalides.");
  }
  return String(min + Math.floor(random() * (max - min + 1)));
}

/** Reads a text as a whole number within the safe range, or nothing. */
export function safeIntegerOf(value: string): number | undefined {
  const number = Number(value);
  return Number.isSafeInteger(number) ? number : undefined;
}

export { isBlank };
