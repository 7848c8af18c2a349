export { WorkflowError } from "./shared/errors";
export { ownValue } from "./shared/tables";
export { DAMAGED_RECORD, DAMAGED_VERSION } from "./shared/stored";
export { DISCORD_TEXT_LIMITS, fitText } from "./shared/discord-text";
export * from "./shared/limits";
export { JSON_MAX_DEPTH, JSON_TOO_DEEP, exceedsJsonDepth, parseUserJson } from "./shared/json";
export {
  DISCORD_ID_MESSAGE,
  discordIdSchema,
  optionalDiscordIdSchema,
  uuidSchema,
  isDiscordId,
  frenchIssues,
  type Problem,
} from "./shared/values";

export * from "./workflow/document";
export {
  BLOCK_LABELS,
  YES_NO_KINDS,
  choicesOf,
  outputsOf,
  defaultBlockData,
  newBlockData,
  type Choice,
  type GenericBlockKind,
} from "./workflow/blocks";
export { starterWorkflow, compositionTemplate } from "./workflow/templates";
export { DATA_KEY, referencedVariable } from "./workflow/patterns";
export { validateWorkflow, triggerOf, MAX_NESTING } from "./workflow/validate";
export { EXECUTION_BOUNDS, MAX_STEPS } from "./workflow/bounds";
export {
  runWorkflow,
  LIMIT_MESSAGE,
  BLOCK_FAILURE_MESSAGE,
  type WorkflowAdapter,
  type TraceEvent,
  type TracePhase,
  type RunResult,
} from "./workflow/run";
export { runComposition } from "./workflow/composition";
export { holdsCondition, applyRoleChange, type ConditionContext } from "./workflow/conditions";
export {
  renderTemplate,
  compareValues,
  computeMath,
  drawRandomNumber,
  type TemplateContext,
  type Variables,
  type CompareOperator,
  type Calculation,
} from "./workflow/values";
export {
  storageKey,
  applyStorageOperation,
  testStoredValue,
  applyDebit,
  type Storage,
  type Scope,
  type StorageOperation,
  type StoredTest,
  type StorageOutcome,
  type DebitOutcome,
} from "./workflow/storage";
export { runLocalBlock, type ValueStore, type LocalBlockEnv } from "./workflow/local-blocks";

export * from "./modules/config";
export * from "./automation/tickets";
export * from "./automation/schedules";
export * from "./requests/requests";
export type * from "./requests/answers";
