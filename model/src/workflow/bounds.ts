/** Technical bounds of one run of a command. */
export const EXECUTION_BOUNDS = Object.freeze({
  maxDurationMs: 300000,
  maxConcurrentExecutions: 8,
  interactionTimeoutMs: 120000,
} as const);

/** Blocks one run may enter, inner blocks of reusable blocks included. */
export const MAX_STEPS = 10000;
