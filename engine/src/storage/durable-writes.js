// Writes of the workflows' storage blocks to engine.db. Each block's write is one transaction, as
// before, but its commit does not wait for the disk on the engine's only thread: it is in the
// write-ahead log once committed, so a killed engine never loses it, and the log reaches the disk on
// a thread of the pool, once for all the writes committed before. A run waits for that before it
// tells anything to Discord, so no write that a member was told of is lost to a power cut either.

import { open } from 'node:fs/promises';
import { outsideBotSessions } from '../runtime/bot-session.js';
import { inTransaction } from './sqlite.js';

const FULL = 2;

export class DurableWrites {
  #db;
  #logPath;
  /** Commits made so far, and how many of them are known to be on disk. */
  #committed = 0;
  #onDisk = 0;
  /** @type {Promise<void> | null} */
  #syncing = null;
  /** How the connection's other commits wait for the disk. */
  #synchronous;

  /**
   * @param {import('node:sqlite').DatabaseSync} db engine.db, in write-ahead-log mode
   * @param {string} path engine.db's path
   */
  constructor(db, path) {
    this.#db = db;
    this.#logPath = `${path}-wal`;
    this.#synchronous = Number(db.prepare('PRAGMA synchronous').get()?.synchronous ?? FULL);
  }

  /** Runs `work` in one write transaction whose commit leaves the disk to `flushed`; answers its result. */
  commit(work) {
    this.#db.exec('PRAGMA synchronous = NORMAL');
    try {
      const result = inTransaction(this.#db, work);
      this.#committed += 1;
      return result;
    } finally {
      this.#db.exec(`PRAGMA synchronous = ${this.#synchronous}`);
    }
  }

  /**
   * Resolves once every write committed so far is on disk. The sync is shared by the runs of every
   * bot that wait meanwhile, so it is the engine's own work, whichever run started it.
   */
  async flushed() {
    const target = this.#committed;
    while (this.#onDisk < target) {
      this.#syncing ??= outsideBotSessions(() => this.#sync()).finally(() => (this.#syncing = null));
      await this.#syncing;
    }
  }

  /** Fails, and leaves the commits as not on disk, when the log cannot be brought to the disk. */
  async #sync() {
    const upTo = this.#committed;
    const log = await openLog(this.#logPath);
    if (log) {
      try {
        await log.datasync();
      } finally {
        await log.close();
      }
    } else {
      // No log to reach (the file is not in write-ahead-log mode): a checkpoint writes the log's
      // content to the file and waits for the disk.
      this.#db.exec('PRAGMA wal_checkpoint(PASSIVE)');
    }
    this.#onDisk = Math.max(this.#onDisk, upTo);
  }
}

/** The log opened for its sync; null when there is no log file. */
async function openLog(path) {
  try {
    return await open(path, 'r+');
  } catch (error) {
    if (error?.code === 'ENOENT') return null;
    throw error;
  }
}
