// The life of one bot client, from its creation to its stop. Every event of the client reaches its
// handlers under the client's session, and what they go on to do (the calls they await, the runs they
// start) stays under it. A stop ends the session: from then on its calls to Discord are refused
// (rest-gate.js) and so is its use of engine.db (database-gate.js), so that work of a stopped bot that
// resumes late (an answer that Discord gives after the stop) decides and writes nothing. Only what
// Discord did for it is kept: `keepOutcome` records the outcome of work the session had begun.

import { AsyncLocalStorage } from 'node:async_hooks';
import { BotStopped, gateRequests } from './rest-gate.js';

/** @type {AsyncLocalStorage<BotSession>} */
const sessions = new AsyncLocalStorage();

export class BotSession {
  #ended = false;
  /** How many outcomes are being recorded now. */
  #keeping = 0;
  #closeRequests;

  /** @param {import('discord.js').Client} client */
  constructor(client) {
    this.client = client;
    this.#closeRequests = gateRequests(client.rest);
    const emit = client.emit.bind(client);
    client.emit = (event, ...args) => this.run(() => emit(event, ...args));
  }

  get ended() {
    return this.#ended;
  }

  /** Whether the session's work is refused now: ended, and not recording an outcome. */
  get refusing() {
    return this.#ended && this.#keeping === 0;
  }

  /** Runs `work` under this session. */
  run(work) {
    return sessions.run(this, work);
  }

  /** The stop: nothing of this session reaches Discord or engine.db any more. */
  end() {
    this.#ended = true;
    this.#closeRequests();
  }

  /** Runs the synchronous `work` as the record of an outcome, even once the session has ended. */
  keep(work) {
    this.#keeping += 1;
    try {
      return work();
    } finally {
      this.#keeping -= 1;
    }
  }
}

/** The session that the work now running belongs to, if any: none for the program's requests. */
export function currentSession() {
  return sessions.getStore();
}

/**
 * Runs `work` as the engine's own, under no bot's session: work that the runs of any bot may come to
 * wait for (a sync of engine.db's log shared by every run waiting for the disk), which must not fail
 * for the stop of the bot whose run happened to start it.
 */
export function outsideBotSessions(work) {
  return sessions.exit(work);
}

/** Fails with BotStopped when the work now running belongs to a stopped bot. */
export function refuseIfStopped() {
  if (sessions.getStore()?.refusing) throw new BotStopped();
}

/**
 * Records what came of work the bot had begun (what Discord answered to a call that had left, or that
 * the stop ended it): the synchronous `work` writes even when the bot has stopped meanwhile.
 */
export function keepOutcome(work) {
  const session = sessions.getStore();
  return session ? session.keep(work) : work();
}
