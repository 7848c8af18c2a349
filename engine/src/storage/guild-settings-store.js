// One settings document per bot and server: the modules and the ticket module each keep theirs in a
// table of their own (`guild_modules`, `ticket_settings`), checked against its schema when read back.

import { DamagedRecord, storedSettings } from './stored-json.js';

/** @template T */
export class GuildSettingsStore {
  #statements;
  #schema;

  /**
   * @param {import('node:sqlite').DatabaseSync} db
   * @param {string} table
   * @param {{ parse(value: unknown): T }} schema the check of a document, which the store answers as
   *   the schema makes it
   */
  constructor(db, table, schema) {
    this.#schema = schema;
    this.#statements = {
      get: db.prepare(`SELECT CAST(config AS BLOB) AS config FROM ${table} WHERE application_id = ? AND guild_id = ?`),
      put: db.prepare(
        `INSERT INTO ${table} (application_id, guild_id, config, updated_at) VALUES (?, ?, ?, ?) ` +
          'ON CONFLICT (application_id, guild_id) DO UPDATE SET config = excluded.config, updated_at = excluded.updated_at',
      ),
    };
  }

  /**
   * The stored document, or undefined when the server was never configured; fails with DamagedRecord
   * when it was damaged on disk, so that nothing works from a part of it.
   * @returns {T | undefined}
   */
  get(applicationId, guildId) {
    const settings = this.#read(applicationId, guildId);
    if (settings === null) throw new DamagedRecord();
    return settings;
  }

  /** The stored document, or undefined when the server was never configured or it is damaged. */
  intact(applicationId, guildId) {
    return this.#read(applicationId, guildId) ?? undefined;
  }

  put(applicationId, guildId, config) {
    this.#statements.put.run(applicationId, guildId, JSON.stringify(config), new Date().toISOString());
  }

  /** @returns {T | null | undefined} null when damaged */
  #read(applicationId, guildId) {
    const row = /** @type {{ config: Uint8Array } | undefined} */ (this.#statements.get.get(applicationId, guildId));
    return row ? storedSettings(row.config, this.#schema) : undefined;
  }
}
