// Reply objects of the line protocol: runtime actions answer `data`, relayed actions `result`.

export class Refusal extends Error {}

/**
 * Ends an action with a French sentence for the user; nothing has been written.
 * @param {string} message
 * @returns {never}
 */
export function refuse(message) {
  throw new Refusal(message);
}

export const GENERIC_FAILURE = 'Le moteur n’a pas pu traiter la demande.';

export function okResult(result) {
  return result === undefined ? { ok: true } : { ok: true, result };
}

export function failure(message) {
  return { ok: false, error: message };
}
