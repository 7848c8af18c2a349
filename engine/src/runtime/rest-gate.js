// The bot client's calls to Discord's HTTP API, which the engine can end for good at once, as it ends
// the client's gateway connections. discord.js keeps the calls made while a route waits (behind a
// rate limit, or behind the calls made before them) in queues of its own, which outlive the client's
// destruction and would leave later with the token. Once the gate is closed, every call still waiting
// fails at once, and no call of that client leaves any more. A call already on its way to Discord
// when the gate closes is not cut: Discord carries it out whatever the engine does, so the engine
// waits for its answer and keeps what it says (a ticket that Discord closed is stored closed).

import { AsyncLocalStorage } from 'node:async_hooks';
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
  /** The calls not answered yet: `sent` once one of its tries has left for Discord. */
  const pending = new Set();
  /** The call that a try belongs to, across discord.js's queues. */
  const calls = new AsyncLocalStorage();
  const queueRequest = rest.queueRequest.bind(rest);
  // A call's own signal ends its wait in its route's queue.
  rest.queueRequest = (request) => {
    if (signal.aborted) return Promise.reject(signal.reason);
    const call = { ending: new AbortController(), sent: false };
    const own = request.signal ? AbortSignal.any([request.signal, call.ending.signal]) : call.ending.signal;
    pending.add(call);
    return calls
      .run(call, () => queueRequest({ ...request, signal: own }))
      .catch((error) => {
        throw signal.aborted && !call.sent ? signal.reason : error;
      })
      .finally(() => pending.delete(call));
  };
  // A try that has not left when the gate closes (asleep behind a rate limit, or about to be tried
  // again) never leaves.
  const makeRequest = rest.options.makeRequest;
  rest.options.makeRequest = (url, init) => {
    if (signal.aborted) return Promise.reject(signal.reason);
    const call = calls.getStore();
    if (call) call.sent = true;
    return makeRequest(url, init);
  };
  return () => {
    closing.abort(new BotStopped());
    for (const call of pending) if (!call.sent) call.ending.abort(signal.reason);
  };
}
