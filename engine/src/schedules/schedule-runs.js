// Scheduled actions as the scheduler reads and advances them in engine.db. The next time is moved on
// (and a one-time schedule switched off) before the attempt starts, in one statement that only succeeds
// when nobody changed the schedule meanwhile: an attempt cut short by a crash is never replayed.

import { storedSchedule } from '../storage/stored-json.js';

export const ATTEMPT_IN_PROGRESS = 'Envoi en cours…';
export const ATTEMPT_INTERRUPTED = 'Tentative interrompue (non rejouée).';

export class ScheduleRuns {
  #statements;

  constructor(db) {
    this.#statements = {
      all: db.prepare('SELECT guild_id, id, schedule, next_at FROM schedules WHERE application_id = ?'),
      claim: db.prepare(
        'UPDATE schedules SET schedule = ?, next_at = ?, last_status = ?, updated_at = ? ' +
          'WHERE application_id = ? AND guild_id = ? AND id = ? AND next_at = ? AND schedule = ?',
      ),
      status: db.prepare(
        'UPDATE schedules SET last_status = ? WHERE application_id = ? AND guild_id = ? AND id = ? AND last_status = ?',
      ),
      interrupted: db.prepare('UPDATE schedules SET last_status = ? WHERE application_id = ? AND last_status = ?'),
    };
  }

  /** The bot's schedules; one damaged on disk is passed over, holding none of the others back. */
  all(applicationId) {
    return this.#statements.all.all(applicationId).flatMap((row) => {
      const schedule = storedSchedule(row.schedule);
      if (!schedule) return [];
      return [{ guildId: row.guild_id, id: row.id, stored: { schedule: row.schedule, nextAt: row.next_at }, schedule }];
    });
  }

  /** Moves the schedule past this attempt; false when it was edited or deleted meanwhile. */
  claim(applicationId, entry, { nextAt, enabled }) {
    const schedule = { ...entry.schedule, nextAt: nextAt ?? entry.schedule.nextAt, enabled };
    const storedNextAt = nextAt ?? entry.stored.nextAt;
    const { changes } = this.#statements.claim.run(
      JSON.stringify(schedule),
      storedNextAt,
      ATTEMPT_IN_PROGRESS,
      new Date().toISOString(),
      applicationId,
      entry.guildId,
      entry.id,
      entry.stored.nextAt,
      entry.stored.schedule,
    );
    return changes === 1;
  }

  /** The outcome of the attempt, unless the schedule was saved again while it ran. */
  finish(applicationId, entry, status) {
    this.#statements.status.run(status, applicationId, entry.guildId, entry.id, ATTEMPT_IN_PROGRESS);
  }

  /** Attempts of this bot that a previous engine left unfinished. */
  markInterrupted(applicationId) {
    this.#statements.interrupted.run(ATTEMPT_INTERRUPTED, applicationId, ATTEMPT_IN_PROGRESS);
  }
}
