// Warnings given with /vorlane-mod, kept in engine.db per bot, server and member.

export class WarningStore {
  #add;
  #list;
  #remove;

  constructor(db) {
    this.#add = db.prepare(
      'INSERT INTO moderation_warnings (application_id, guild_id, member_id, moderator_id, reason, created_at) VALUES (?, ?, ?, ?, ?, ?) RETURNING id',
    );
    this.#list = db.prepare(
      'SELECT id, moderator_id, reason, created_at FROM moderation_warnings WHERE application_id = ? AND guild_id = ? AND member_id = ? ORDER BY id',
    );
    this.#remove = db.prepare(
      'DELETE FROM moderation_warnings WHERE application_id = ? AND guild_id = ? AND member_id = ? AND id = ?',
    );
  }

  add(applicationId, guildId, { memberId, moderatorId, reason }) {
    return this.#add.get(applicationId, guildId, memberId, moderatorId, reason, new Date().toISOString()).id;
  }

  list(applicationId, guildId, memberId) {
    return this.#list.all(applicationId, guildId, memberId).map((row) => ({
      id: row.id,
      moderatorId: row.moderator_id,
      reason: row.reason,
      createdAt: row.created_at,
    }));
  }

  /** Whether the member had that warning. */
  remove(applicationId, guildId, memberId, id) {
    return this.#remove.run(applicationId, guildId, memberId, id).changes === 1;
  }
}
