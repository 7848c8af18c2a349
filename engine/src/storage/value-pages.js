// The database page's reads of a connected database (a page of values, the values of a server) run on
// a thread of their own with a read-only connection of their own: counting and paging a large base
// takes its time, and the bot's answers to members must never wait behind it.

import { Worker } from 'node:worker_threads';
import { BUSY_TIMEOUT_MS } from './sqlite.js';
import { readValuePages } from './value-pages-thread.js';

const READER_ENDED = 'La lecture de la base connectée s’est interrompue.';

export class ValuePageReader {
  #worker;
  /** @type {Map<number, { resolve: (result: any) => void, reject: (error: Error) => void }>} */
  #waiting = new Map();
  #nextId = 0;

  /** @param {{ path: string, table: string, pageSize: number }} database */
  constructor({ path, table, pageSize }) {
    this.#worker = new Worker(`(${readValuePages})()`, {
      eval: true,
      workerData: { path, table, pageSize, busyTimeoutMs: BUSY_TIMEOUT_MS },
    });
    this.#worker.unref();
    this.#worker.on('message', ({ id, result, error }) => this.#settle(id, error, result));
    this.#worker.on('error', (error) => this.#failAll(error));
    this.#worker.on('exit', () => this.#failAll(new Error(READER_ENDED)));
  }

  /** The number of values that the server keeps. */
  count(applicationId, guildId) {
    return this.#ask({ applicationId, guildId, search: '', page: 0 }).then(({ total }) => total);
  }

  /** One page of the server's values whose key holds `search` literally, in key then owner order. */
  page(applicationId, guildId, search, page) {
    return this.#ask({ applicationId, guildId, search, page });
  }

  close() {
    this.#worker.terminate();
  }

  #ask(request) {
    const id = this.#nextId++;
    // The thread keeps the engine alive only while it owes an answer.
    if (this.#waiting.size === 0) this.#worker.ref();
    return new Promise((resolve, reject) => {
      this.#waiting.set(id, { resolve, reject });
      this.#worker.postMessage({ id, request });
    });
  }

  #settle(id, error, result) {
    const waiting = this.#waiting.get(id);
    if (!waiting) return;
    this.#waiting.delete(id);
    if (this.#waiting.size === 0) this.#worker.unref();
    if (error) waiting.reject(Object.assign(new Error(error.message), { errcode: error.errcode }));
    else waiting.resolve(result);
  }

  #failAll(error) {
    for (const id of [...this.#waiting.keys()]) this.#settle(id, { message: error.message }, undefined);
  }
}
