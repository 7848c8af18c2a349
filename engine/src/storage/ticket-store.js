// Ticket records of a server, newest first. Tickets are opened and changed on Discord; this store
// keeps what the automation page lists.

export const TICKETS_LISTED = 100;

export class TicketStore {
  #statements;

  constructor(db) {
    this.#statements = {
      list: db.prepare(
        'SELECT id, channel_id, owner_id, status FROM tickets WHERE application_id = ? AND guild_id = ? ORDER BY created_at DESC, id LIMIT ?',
      ),
      insert: db.prepare(
        'INSERT INTO tickets (application_id, guild_id, id, channel_id, owner_id, status, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
      ),
      get: db.prepare(
        'SELECT id, channel_id, owner_id, status FROM tickets WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
      update: db.prepare(
        'UPDATE tickets SET channel_id = ?, status = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
    };
  }

  list(applicationId, guildId) {
    return this.#statements.list.all(applicationId, guildId, TICKETS_LISTED).map(toRecord);
  }

  get(applicationId, guildId, id) {
    const row = this.#statements.get.get(applicationId, guildId, id);
    return row ? toRecord(row) : undefined;
  }

  add(applicationId, guildId, { id = crypto.randomUUID(), channelId = '', ownerId, status = 'creating' }) {
    const now = new Date().toISOString();
    this.#statements.insert.run(applicationId, guildId, id, channelId, ownerId, status, now, now);
    return this.get(applicationId, guildId, id);
  }

  update(applicationId, guildId, id, { channelId, status }) {
    this.#statements.update.run(channelId, status, new Date().toISOString(), applicationId, guildId, id);
    return this.get(applicationId, guildId, id);
  }
}

function toRecord(row) {
  return { id: row.id, channelId: row.channel_id, ownerId: row.owner_id, status: row.status };
}
