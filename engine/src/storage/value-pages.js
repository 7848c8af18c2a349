// The database page's reads of a connected database (a page of values, the values of a server) run on
// a thread of their own with a read-only connection of their own: counting and paging a large base
// takes its time, and the bot's answers to members must never wait behind it.
//
// A page stays small whatever the file holds: an owner, key or value longer than the bounds of the
// values that the bot writes is shown cut (with "…"), one of another SQLite type is shown as text,
// and the entry then says so in `shown` ("cut" or "converted"), since it is not what the file holds.

import { DATA_KEY_MAX_LENGTH, VALUE_MAX_LENGTH, fitText } from '@vorlane/model';
import { Refusal } from '../protocol/reply.js';
import { DatabaseThread } from './database-thread.js';
import { BUSY_TIMEOUT_MS } from './sqlite.js';
import { readValuePages } from './value-pages-thread.js';
import { VALUES_INDEX } from './value-store.js';

/** A page read that the reading thread dropped as it ended. */
export const READING_DROPPED = 'Opération locale impossible.';

/** The entries of the key index that one statement of a page read goes over: a few milliseconds. */
const CHUNK_ROWS = 20_000;

/**
 * @typedef {{ owner: string, key: string, value: string, shown?: 'cut' | 'converted' }} ShownValue
 */

export class ValuePageReader {
  #thread;

  /** @param {{ path: string, table: string, pageSize: number }} database */
  constructor({ path, table, pageSize }) {
    this.#thread = new DatabaseThread(
      readValuePages,
      {
        path,
        table,
        index: VALUES_INDEX,
        pageSize,
        chunkRows: CHUNK_ROWS,
        busyTimeoutMs: BUSY_TIMEOUT_MS,
        // One character more than is ever shown, to know whether a text was cut.
        keyChars: DATA_KEY_MAX_LENGTH + 1,
        valueChars: VALUE_MAX_LENGTH + 1,
      },
      () => new Refusal(READING_DROPPED),
    );
  }

  /** The number of values that the server keeps. */
  count(applicationId, guildId) {
    return this.#thread.ask({ applicationId, guildId, search: '', page: 0 }).then(({ total }) => total);
  }

  /**
   * One page of the server's values whose key holds `search` literally (whatever the case of its ASCII
   * letters), in key then owner order.
   * @returns {Promise<{ entries: ShownValue[], total: number }>}
   */
  async page(applicationId, guildId, search, page) {
    const { entries, total } = await this.#thread.ask({ applicationId, guildId, search, page });
    return { entries: entries.map(shownValue), total };
  }

  close() {
    return this.#thread.close();
  }
}

/** An entry as the page shows it, from the row that the thread read. */
function shownValue(row) {
  const owner = shownText(row.ownerText, row.ownerType, DATA_KEY_MAX_LENGTH);
  const key = shownText(row.keyText, row.keyType, DATA_KEY_MAX_LENGTH);
  const value = shownText(row.valueText, row.valueType, VALUE_MAX_LENGTH);
  const parts = [owner, key, value];
  const entry = { owner: owner.text, key: key.text, value: value.text };
  if (parts.some((part) => part.shown === 'converted')) return { ...entry, shown: 'converted' };
  if (parts.some((part) => part.shown === 'cut')) return { ...entry, shown: 'cut' };
  return entry;
}

/** @returns {{ text: string, shown?: 'cut' | 'converted' }} */
function shownText(text, type, limit) {
  if (type === 'text') {
    const fitted = fitText(text, limit);
    return fitted === text ? { text } : { text: fitted, shown: 'cut' };
  }
  return { text: fitText(type === 'blob' ? `X'${text}'` : text, limit), shown: 'converted' };
}
