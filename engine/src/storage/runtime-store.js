// What the runtime keeps per bot in engine.db: the servers where /ping is published and its runs on each.

export class RuntimeStore {
  #statements;

  constructor(db) {
    this.#statements = {
      publishedGuilds: db.prepare(
        'SELECT guild_id FROM ping_publications WHERE application_id = ? ORDER BY published_at, guild_id',
      ),
      publish: db.prepare(
        'INSERT INTO ping_publications (application_id, guild_id, published_at) VALUES (?, ?, ?) ' +
          'ON CONFLICT (application_id, guild_id) DO UPDATE SET published_at = excluded.published_at',
      ),
      pingCount: db.prepare('SELECT coalesce(sum(run_count), 0) AS n FROM ping_runs WHERE application_id = ?'),
      countPing: db.prepare(
        'INSERT INTO ping_runs (application_id, guild_id, run_count) VALUES (?, ?, 1) ' +
          'ON CONFLICT (application_id, guild_id) DO UPDATE SET run_count = run_count + 1',
      ),
      customCommands: db.prepare(
        'SELECT count(*) AS n FROM workflows WHERE application_id = ? AND published IS NOT NULL',
      ),
    };
  }

  publishedGuilds(applicationId) {
    return this.#statements.publishedGuilds.all(applicationId).map((row) => row.guild_id);
  }

  recordPingPublication(applicationId, guildId) {
    this.#statements.publish.run(applicationId, guildId, new Date().toISOString());
  }

  pingCount(applicationId) {
    return this.#statements.pingCount.get(applicationId).n;
  }

  countPingRun(applicationId, guildId) {
    this.#statements.countPing.run(applicationId, guildId);
  }

  customCommandCount(applicationId) {
    return this.#statements.customCommands.get(applicationId).n;
  }
}
