// The ticket rows that opening, closing and reopening work on. A ticket is reserved ("creating") under
// the member's limit in one write transaction before its channel exists, so two quick clicks cannot
// both pass it. It keeps its channel once Discord has made it, and is open once its welcome, which
// carries its close button, is posted. A close or a reopen made on Discord awaits its notice, which
// carries the button that undoes it, until the notice is posted.

import { randomUUID } from 'node:crypto';
import { inTransaction } from '../storage/sqlite.js';

/** The tickets that have a channel on Discord and are not closed: open, or waiting for their welcome. */
const WITH_CHANNEL = "status <> 'closed' AND channel_id <> ''";

export class TicketLedger {
  #db;
  #statements;
  #released = new Set();

  constructor(db) {
    this.#db = db;
    const columns = 'id, channel_id, owner_id, status, notice_awaited, notice_by';
    this.#statements = {
      countOpen: db.prepare(
        "SELECT count(*) AS n FROM tickets WHERE application_id = ? AND guild_id = ? AND owner_id = ? AND status IN ('open', 'creating')",
      ),
      insert: db.prepare(
        "INSERT INTO tickets (application_id, guild_id, id, channel_id, owner_id, status, created_at, updated_at) VALUES (?, ?, ?, '', ?, 'creating', ?, ?)",
      ),
      channelMade: db.prepare(
        "UPDATE tickets SET channel_id = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ? AND status = 'creating'",
      ),
      opened: db.prepare(
        "UPDATE tickets SET status = 'open', updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ? AND status = 'creating'",
      ),
      status: db.prepare(
        'UPDATE tickets SET status = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
      changed: db.prepare(
        'UPDATE tickets SET status = ?, notice_awaited = 1, notice_by = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
      noticeDone: db.prepare(
        "UPDATE tickets SET notice_awaited = 0, notice_by = '' WHERE application_id = ? AND guild_id = ? AND id = ?",
      ),
      closeIfOpen: db.prepare(
        `UPDATE tickets SET status = 'closed', updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ? AND ${WITH_CHANNEL}`,
      ),
      withChannelIn: db.prepare(
        `SELECT ${columns} FROM tickets WHERE application_id = ? AND guild_id = ? AND ${WITH_CHANNEL}`,
      ),
      awaitingWelcome: db.prepare(
        `SELECT ${columns} FROM tickets WHERE application_id = ? AND guild_id = ? AND status = 'creating' AND channel_id <> ''`,
      ),
      awaitingNotice: db.prepare(
        `SELECT ${columns} FROM tickets WHERE application_id = ? AND guild_id = ? AND notice_awaited = 1`,
      ),
      drop: db.prepare('DELETE FROM tickets WHERE application_id = ? AND guild_id = ? AND id = ?'),
      dropReserved: db.prepare(
        "DELETE FROM tickets WHERE application_id = ? AND status = 'creating' AND channel_id = ''",
      ),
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
   * per bot when it first connects in this engine, before any ticket of its own can be reserved. A
   * ticket whose channel came keeps its place: its welcome is still to be posted.
   */
  releaseLeftovers(applicationId) {
    if (this.#released.has(applicationId)) return 0;
    this.#released.add(applicationId);
    return this.#statements.dropReserved.run(applicationId).changes;
  }

  /** The ticket's channel exists on Discord; the ticket waits for its welcome. */
  channelMade(applicationId, guildId, id, channelId) {
    this.#statements.channelMade.run(channelId, new Date().toISOString(), applicationId, guildId, id);
  }

  /** The ticket's welcome is posted (or could not be, for a reason of Discord's): the ticket is open. */
  opened(applicationId, guildId, id) {
    this.#statements.opened.run(new Date().toISOString(), applicationId, guildId, id);
  }

  setStatus(applicationId, guildId, id, status) {
    this.#statements.status.run(status, new Date().toISOString(), applicationId, guildId, id);
  }

  /**
   * Discord made the ticket's change (`status`, asked by the member `by`, or '' for the desktop
   * program): the ticket awaits its notice.
   */
  changed(applicationId, guildId, id, status, by) {
    this.#statements.changed.run(status, by, new Date().toISOString(), applicationId, guildId, id);
  }

  /** The ticket's notice is posted, or could not be for a reason of Discord's, or has no channel any more. */
  noticeDone(applicationId, guildId, id) {
    this.#statements.noticeDone.run(applicationId, guildId, id);
  }

  /** Closes the ticket if it has a channel and is not closed; true when it was not. */
  closeIfOpen(applicationId, guildId, id) {
    return this.#statements.closeIfOpen.run(new Date().toISOString(), applicationId, guildId, id).changes > 0;
  }

  /** The server's tickets that have a channel and are not closed. */
  withChannelIn(applicationId, guildId) {
    return this.#statements.withChannelIn.all(applicationId, guildId).map(ticketOf);
  }

  /** The server's tickets whose channel exists but whose welcome was never posted. */
  awaitingWelcome(applicationId, guildId) {
    return this.#statements.awaitingWelcome.all(applicationId, guildId).map(ticketOf);
  }

  /** The server's tickets whose change was made but whose notice was never posted. */
  awaitingNotice(applicationId, guildId) {
    return this.#statements.awaitingNotice.all(applicationId, guildId).map(ticketOf);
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
  return (
    row && {
      id: row.id,
      channelId: row.channel_id,
      ownerId: row.owner_id,
      status: row.status,
      notice: row.notice_awaited === 1 ? { by: row.notice_by } : null,
    }
  );
}
