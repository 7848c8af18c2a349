// Scheduled actions of a server. The document is kept as the user saved it; `next_at` (UTC) and
// `last_status` are the scheduler's own columns.

import { refuse } from '../protocol/reply.js';
import { storedSchedule } from './stored-json.js';

export const SCHEDULE_UNKNOWN = 'Planification introuvable.';

export class ScheduleStore {
  #statements;

  constructor(db) {
    this.#statements = {
      list: db.prepare(
        'SELECT schedule, last_status FROM schedules WHERE application_id = ? AND guild_id = ? ORDER BY next_at, id',
      ),
      get: db.prepare(
        'SELECT schedule, last_status FROM schedules WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
      insert: db.prepare(
        'INSERT INTO schedules (application_id, guild_id, id, schedule, next_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
      ),
      update: db.prepare(
        'UPDATE schedules SET schedule = ?, next_at = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
      remove: db.prepare('DELETE FROM schedules WHERE application_id = ? AND guild_id = ? AND id = ?'),
    };
  }

  /** The server's schedules; one damaged on disk is left out, hiding none of the others. */
  list(applicationId, guildId) {
    return this.#statements.list.all(applicationId, guildId).flatMap((row) => {
      const schedule = storedSchedule(row.schedule);
      return schedule ? [toItem(row, schedule)] : [];
    });
  }

  has(applicationId, guildId, id) {
    return this.#statements.get.get(applicationId, guildId, id) !== undefined;
  }

  /** Writes a schedule that carries its `id`: replaces it when present, else adds it. */
  put(applicationId, guildId, schedule) {
    const now = new Date().toISOString();
    const nextAt = new Date(schedule.nextAt).toISOString();
    const text = JSON.stringify(schedule);
    const { changes } = this.#statements.update.run(text, nextAt, now, applicationId, guildId, schedule.id);
    if (changes === 0) this.#statements.insert.run(applicationId, guildId, schedule.id, text, nextAt, now, now);
    return toItem(this.#statements.get.get(applicationId, guildId, schedule.id));
  }

  remove(applicationId, guildId, id) {
    const { changes } = this.#statements.remove.run(applicationId, guildId, id);
    if (changes === 0) refuse(SCHEDULE_UNKNOWN);
  }
}

function toItem(row, item = JSON.parse(row.schedule)) {
  if (row.last_status !== null) item.lastStatus = row.last_status;
  return item;
}
