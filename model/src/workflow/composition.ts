import { WorkflowError } from "../shared/errors";
import { ownValue } from "../shared/tables";
import type { BlockData, CompositionParameter } from "./document";
import { isBlank, type Variables } from "./values";

function convertParameter(type: CompositionParameter["type"], value: string): string {
  if (type === "number") {
    const number = Number(value);
    if (isBlank(value) || !Number.isFinite(number)) throw new WorkflowError("Paramètre numérique invalide.");
    return String(number);
  }
  if (type === "boolean" && value !== "true" && value !== "false") {
    throw new WorkflowError("Paramètre booléen : utilisez true ou false.");
  }
  return value;
}

function replaceAll(variables: Variables, entries: Iterable<[string, string]>): void {
  for (const key of Object.keys(variables)) delete variables[key];
  for (const [key, value] of entries) variables[key] = value;
}

/**
 * Runs a reusable block: its inner run sees only its inputs as variables, and its outputs
 * are handed back to the caller's variables, which are otherwise restored unchanged.
 */
export async function runComposition(
  data: BlockData<"composition">,
  variables: Variables,
  render: (text: string) => string,
  runInner: () => Promise<void>,
): Promise<void> {
  const saved = Object.entries(variables);
  const inputs = data.inputs.map((input): [string, string] => [
    input.key,
    convertParameter(input.type, render(input.value)),
  ]);
  replaceAll(variables, inputs);
  let outputs: [string, string][];
  try {
    await runInner();
    outputs = data.outputs.map((output): [string, string] => [
      output.key,
      convertParameter(output.type, ownValue(variables, output.key) ?? ""),
    ]);
  } catch (error) {
    replaceAll(variables, saved);
    throw error;
  }
  replaceAll(variables, [...saved, ...outputs]);
}
