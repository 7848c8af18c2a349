// A thread of the engine that works on one SQLite file with a connection of its own, so that long
// reads and writes (a page of a large base, its check, an index) never hold the bot's answers. The
// thread runs a body given as a function (it runs from its source text, so it holds everything it
// uses) that answers `{ id, result }` or `{ id, error }` to each `{ id, request }`. A thread that dies
// is replaced by the next request; the requests it held fail with `ended()`.

import { Worker } from 'node:worker_threads';

export class DatabaseThread {
  #body;
  #workerData;
  #ended;
  /** @type {Worker | null} */
  #worker = null;
  /** @type {Map<number, { resolve: (result: any) => void, reject: (error: Error) => void }>} */
  #waiting = new Map();
  #nextId = 0;
  #closed = false;

  /**
   * @param {() => void} body
   * @param {object} workerData
   * @param {() => Error} ended the failure of a request that the thread held when it died
   */
  constructor(body, workerData, ended) {
    this.#body = body;
    this.#workerData = workerData;
    this.#ended = ended;
  }

  /** @returns {Promise<any>} */
  ask(request) {
    if (this.#closed) return Promise.reject(this.#ended());
    const worker = this.#running();
    const id = this.#nextId++;
    // The thread keeps the engine alive only while it owes an answer.
    if (this.#waiting.size === 0) worker.ref();
    return new Promise((resolve, reject) => {
      this.#waiting.set(id, { resolve, reject });
      worker.postMessage({ id, request });
    });
  }

  /** Ends the thread; answers once it has ended and its connection to the file is closed. */
  async close() {
    this.#closed = true;
    const worker = this.#worker;
    this.#worker = null;
    this.#failAll();
    await worker?.terminate();
  }

  #running() {
    if (this.#worker) return this.#worker;
    const worker = new Worker(`(${this.#body})()`, { eval: true, workerData: this.#workerData });
    worker.unref();
    worker.on('message', ({ id, result, error }) => this.#settle(id, error, result));
    worker.on('error', (error) => process.stderr.write(`${error?.stack ?? error}\n`));
    worker.on('exit', () => {
      if (this.#worker !== worker) return;
      this.#worker = null;
      this.#failAll();
    });
    this.#worker = worker;
    return worker;
  }

  #settle(id, error, result) {
    const waiting = this.#waiting.get(id);
    if (!waiting) return;
    this.#waiting.delete(id);
    if (this.#waiting.size === 0) this.#worker?.unref();
    if (error) waiting.reject(Object.assign(new Error(error.message), { errcode: error.errcode }));
    else waiting.resolve(result);
  }

  #failAll() {
    const waiting = [...this.#waiting.values()];
    this.#waiting.clear();
    for (const { reject } of waiting) reject(this.#ended());
  }
}
