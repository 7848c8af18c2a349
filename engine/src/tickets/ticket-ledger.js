// The ticket rows that opening, closing and reopening work on. A ticket is reserved ("creating") under
// the member's limit in one write transaction before its channel exists, so two quick clicks cannot
// both pass it.

import { randomUUID } from 'node:crypto';
import { inTransaction } from '../storage/sqlite.js';

export class TicketLedger {
  #db;
  #statements;
  #released = new Set();

  constructor(db) {
    this.#db = db;
    const columns = 'id, channel_id, owner_id, status';
    this.#statements = {
      countOpen: db.prepare(
        "SELECT count(*) AS n FROM tickets WHERE application_id = ? AND guild_id = ? AND owner_id = ? AND status IN ('open', 'creating')",
      ),
      insert: db.prepare(
        "INSERT INTO tickets (application_id, guild_id, id, channel_id, owner_id, status, created_at, updated_at) VALUES (?, ?, ?, '', ?, 'creating', ?, ?)",
      ),
      opened: db.prepare(
        "UPDATE tickets SET channel_id = ?, status = 'open', updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?",
      ),
      status: db.prepare(
        'UPDATE tickets SET status = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
      closeIfOpen: db.prepare(
        "UPDATE tickets SET status = 'closed', updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ? AND status = 'open'",
      ),
      openIn: db.prepare(
        `SELECT ${columns} FROM tickets WHERE application_id = ? AND guild_id = ? AND status = 'open'`,
      ),
      drop: db.prepare('DELETE FROM tickets WHERE application_id = ? AND guild_id = ? AND id = ?'),
      dropReserved: db.prepare("DELETE FROM tickets WHERE application_id = ? AND status = 'creating'"),
      byId: db.prepare(`SELECT ${columns} FROM tickets WHERE application_id = ? AND guild_id = ? AND id = ?`),
      byChannel: db.prepare(
        `SELECT ${columns} FROM tickets WHERE application_id = ? AND guild_id = ? AND channel_id = ?`,
      ),
    };
  }

  /** A new ticket id, or null when the member already has `limit` tickets open. */
  reserve(applicationId, guildId, ownerId, limit) {
    return inTransaction(this.#db, () => {
      if (this.#statements.countOpen.get(applicationId, guildId, ownerId).n >= limit) return null;
      const id = randomUUID();
      const now = new Date().toISOString();
      this.#statements.insert.run(applicationId, guildId, id, ownerId, now, now);
      return id;
    });
  }

  /**
   * Drops the reservations whose channel never came: an engine ended while creating them. Called once
   * per bot when it first connects in this engine, before any ticket of its own can be reserved.
   */
  releaseLeftovers(applicationId) {
    if (this.#released.has(applicationId)) return 0;
    this.#released.add(applicationId);
    return this.#statements.dropReserved.run(applicationId).changes;
  }

  opened(applicationId, guildId, id, channelId) {
    this.#statements.opened.run(channelId, new Date().toISOString(), applicationId, guildId, id);
  }

  setStatus(applicationId, guildId, id, status) {
    this.#statements.status.run(status, new Date().toISOString(), applicationId, guildId, id);
  }

  /** Closes the ticket if it is open; true when it was. */
  closeIfOpen(applicationId, guildId, id) {
    return this.#statements.closeIfOpen.run(new Date().toISOString(), applicationId, guildId, id).changes > 0;
  }

  openIn(applicationId, guildId) {
    return this.#statements.openIn.all(applicationId, guildId).map(ticketOf);
  }

  drop(applicationId, guildId, id) {
    this.#statements.drop.run(applicationId, guildId, id);
  }

  byId(applicationId, guildId, id) {
    return ticketOf(this.#statements.byId.get(applicationId, guildId, id));
  }

  byChannel(applicationId, guildId, channelId) {
    return ticketOf(this.#statements.byChannel.get(applicationId, guildId, channelId));
  }
}

function ticketOf(row) {
  return row && { id: row.id, channelId: row.channel_id, ownerId: row.owner_id, status: row.status };
}
