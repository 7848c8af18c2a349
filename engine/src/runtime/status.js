// The `RuntimeStatus` snapshot that answers every runtime action. The interface asks for it every
// three seconds, so the serialized reply is kept until something it shows has changed.

import { failure } from '../protocol/reply.js';
import { RuntimeLog } from './log.js';

export class StatusReporter {
  #runtime;
  #log;
  #store;
  #version = 0;
  #cached = { version: -1, latency: null, text: '' };

  constructor({ runtime, log, store }) {
    this.#runtime = runtime;
    this.#log = log;
    this.#store = store;
  }

  /** Marks the snapshot as stale; called on every change of state, log, servers or counters. */
  changed() {
    this.#version += 1;
  }

  snapshot() {
    const runtime = this.#runtime;
    const applicationId = runtime.applicationId;
    const status = {
      status: runtime.state,
      logs: this.#log.entries(),
      guilds: runtime.guilds(),
      publishedGuilds: applicationId ? this.#store.publishedGuilds(applicationId) : [],
      customCommandCount: applicationId ? this.#store.customCommandCount(applicationId) : 0,
      latency: runtime.latency(),
      pingCount: applicationId ? this.#store.pingCount(applicationId) : 0,
    };
    if (runtime.identity) status.identity = runtime.identity;
    if (runtime.startedAt) status.startedAt = runtime.startedAt;
    return status;
  }

  /** The whole reply line of a successful `status`, serialized once per change. */
  statusReply() {
    const latency = this.#runtime.latency();
    const cached = this.#cached;
    if (cached.version !== this.#version || cached.latency !== latency) {
      this.#cached = { version: this.#version, latency, text: JSON.stringify({ ok: true, data: this.snapshot() }) };
    }
    return this.#cached.text;
  }
}

/**
 * The reply of an engine that cannot serve at all (its database cannot be opened): a refusal with the
 * status of a bot in error, so that no caller of a runtime action takes it for a running bot.
 */
export function unavailableReply(message) {
  const log = new RuntimeLog();
  log.error(message);
  const data = {
    status: 'error',
    logs: log.entries(),
    guilds: [],
    publishedGuilds: [],
    customCommandCount: 0,
    latency: null,
    pingCount: 0,
  };
  return { ...failure(message), data };
}
