// The values that the bot's blocks read and write in its connected database, on the engine's main
// thread. The connection has no busy timeout: while another connection holds the file (the page
// reader, the index being built, another program), a write waits between tries without holding the
// event loop, so the bot goes on answering every other member meanwhile. Nor does it checkpoint a
// write-ahead log, which may take long while the page reads: its owner does, on another thread.

import { DatabaseSync } from 'node:sqlite';
import { refuse } from '../protocol/reply.js';
import { gateDatabase } from '../runtime/database-gate.js';
import { DATABASE_BUSY, inTransactionWithoutBlocking } from './sqlite.js';

/** The table of the values in a connected database. */
export const VALUES_TABLE = 'vorlane_values';

/** The index of the database page's order in the values table, key then owner. */
export const VALUES_INDEX = `${VALUES_TABLE}_by_key`;

/** The columns of that index, in its order. */
export const VALUES_INDEX_COLUMNS = ['application_id', 'guild_id', 'key', 'owner'];

/**
 * A stored value as the blocks read it: a text. The other SQLite types of a file of the user's own
 * read as their text (a blob as its hexadecimal literal); NULL reads as no value.
 * @returns {string | undefined}
 */
export function storedText(value) {
  if (value === null || value === undefined) return undefined;
  if (value instanceof Uint8Array) return `X'${Buffer.from(value).toString('hex').toUpperCase()}'`;
  return String(value);
}

export class ValueStore {
  #path;
  /** @type {DatabaseSync | null} */
  #db = null;
  /** @type {Promise<unknown>} */
  #turn = Promise.resolve();

  #written;

  /**
   * @param {string} path
   * @param {() => void} written called after each update: the log of its writes is copied back into
   *   the file elsewhere, since this connection never checkpoints
   */
  constructor(path, written) {
    this.#path = path;
    this.#written = written;
  }

  /**
   * Reads the stored value and writes what `decide(current)` answers ({ value, write: store | remove
   * | keep }) in one write transaction, so that concurrent engines never lose an update. The updates
   * of this connection run one after the other.
   */
  update(applicationId, guildId, owner, key, decide) {
    const run = async () => {
      try {
        return await inTransactionWithoutBlocking(this.#connection(), () => {
          const ids = [applicationId, guildId, owner, key];
          const outcome = decide(storedText(this.#statement('read').get(...ids)?.value));
          if (outcome.write === 'store') this.#statement('store').run(...ids, outcome.value, new Date().toISOString());
          else if (outcome.write === 'remove') this.#statement('remove').run(...ids);
          return outcome;
        });
      } catch (error) {
        // The file was disconnected or replaced while this update waited: nothing was written.
        if (!this.isOpen) refuse(DATABASE_BUSY);
        throw error;
      }
    };
    const turn = this.#turn.then(run, run);
    this.#turn = turn.catch(() => {});
    return turn.finally(this.#written);
  }

  /** False once closed: the file is no longer the connected one. */
  isOpen = true;

  close() {
    this.isOpen = false;
    this.#statements.clear();
    this.#db?.close();
    this.#db = null;
  }

  #connection() {
    if (!this.isOpen) refuse(DATABASE_BUSY);
    if (!this.#db) {
      const db = new DatabaseSync(this.#path, { timeout: 0 });
      db.exec('PRAGMA wal_autocheckpoint = 0');
      // A run of a stopped bot that waited here for the file writes nothing once it gets it.
      this.#db = gateDatabase(db);
    }
    return this.#db;
  }

  /** @type {Map<string, import('node:sqlite').StatementSync>} */
  #statements = new Map();

  #statement(name) {
    let statement = this.#statements.get(name);
    if (!statement) {
      statement = this.#connection().prepare(STATEMENTS[name]);
      statement.setReadBigInts(true);
      this.#statements.set(name, statement);
    }
    return statement;
  }
}

const WHERE_VALUE = 'WHERE application_id = ? AND guild_id = ? AND owner = ? AND key = ?';
/** The statements of the values, which a values table must take to be written by the engine. */
export const STATEMENTS = {
  read: `SELECT value FROM ${VALUES_TABLE} ${WHERE_VALUE}`,
  store:
    `INSERT INTO ${VALUES_TABLE} (application_id, guild_id, owner, key, value, updated_at) VALUES (?, ?, ?, ?, ?, ?) ` +
    'ON CONFLICT (application_id, guild_id, owner, key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at',
  remove: `DELETE FROM ${VALUES_TABLE} ${WHERE_VALUE}`,
};
