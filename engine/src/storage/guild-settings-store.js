// One settings document per bot and server: the modules and the ticket module each keep theirs in a
// table of their own (`guild_modules`, `ticket_settings`).

export class GuildSettingsStore {
  #statements;

  constructor(db, table) {
    this.#statements = {
      get: db.prepare(`SELECT config FROM ${table} WHERE application_id = ? AND guild_id = ?`),
      put: db.prepare(
        `INSERT INTO ${table} (application_id, guild_id, config, updated_at) VALUES (?, ?, ?, ?) ` +
          'ON CONFLICT (application_id, guild_id) DO UPDATE SET config = excluded.config, updated_at = excluded.updated_at',
      ),
    };
  }

  /** The stored document, or undefined when the server was never configured. */
  get(applicationId, guildId) {
    const row = this.#statements.get.get(applicationId, guildId);
    return row ? JSON.parse(row.config) : undefined;
  }

  put(applicationId, guildId, config) {
    this.#statements.put.run(applicationId, guildId, JSON.stringify(config), new Date().toISOString());
  }
}
