// The bot client's calls to Discord's HTTP API, which the engine can end for good at once, as it ends
// the client's gateway connections. discord.js keeps the calls made while a route waits (behind a
// rate limit, or behind the calls made before them) in queues of its own, which outlive the client's
// destruction and would leave later with the token. Once the gate is closed, every call still queued
// or in flight fails at once, and no call of that client leaves any more.

import { Refusal } from '../protocol/reply.js';

export const BOT_STOPPED = 'Exécution interrompue : le bot a été arrêté.';

/** The failure of a call, a run or a wait that the bot's stop ended. */
export class BotStopped extends Refusal {
  constructor() {
    super(BOT_STOPPED);
  }
}

/**
 * Puts the gate on the client's REST manager; answers the function that closes it.
 * @param {import('discord.js').Client['rest']} rest
 * @returns {() => void}
 */
export function gateRequests(rest) {
  const closing = new AbortController();
  const { signal } = closing;
  const queueRequest = rest.queueRequest.bind(rest);
  // A call's own signal ends its wait in its route's queue as well as its network request.
  rest.queueRequest = (request) => {
    if (signal.aborted) return Promise.reject(signal.reason);
    const own = request.signal ? AbortSignal.any([request.signal, signal]) : signal;
    return queueRequest({ ...request, signal: own }).catch((error) => {
      throw signal.aborted ? signal.reason : error;
    });
  };
  // A call that was past its queue when the gate closed (asleep behind a rate limit, or about to be
  // tried again) never leaves.
  const makeRequest = rest.options.makeRequest;
  rest.options.makeRequest = (url, init) => (signal.aborted ? Promise.reject(signal.reason) : makeRequest(url, init));
  return () => closing.abort(new BotStopped());
}
