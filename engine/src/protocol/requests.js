// Every request is checked against its shape before anything runs: unknown keys, wrong types and
// out-of-bounds values are refused with a French sentence and nothing is written. The shapes are the
// shared model's, the same that the interface builds its requests from.

import { RUNTIME_ACTIONS, checkEngineRequest } from '@vorlane/model';

const runtimeActionNames = new Set(RUNTIME_ACTIONS);

export function isRuntimeAction(action) {
  return runtimeActionNames.has(action);
}

/** `{ ok: true, request }` with defaults filled in, or `{ ok: false, error }`. */
export function checkRequest(request) {
  return checkEngineRequest(request);
}
