// When a scheduled action runs. Times are milliseconds since the epoch (UTC); the clock is passed in.
//
// A schedule whose time has come runs once, however many of its times went by while the bot was
// away: the missed runs are merged into that one. A repeating schedule then moves to its first time
// after now; a one-time schedule has no next time.

const MINUTE_MS = 60_000;

/**
 * Answers nothing when the schedule is not due at `now`, else `{ missed, nextAt }`: how many of its
 * times have passed (1 when on time) and its following time, or null for a one-time schedule.
 */
export function dueRun({ nextAt, intervalMinutes }, now) {
  if (!Number.isFinite(nextAt) || nextAt > now) return undefined;
  if (!intervalMinutes) return { missed: 1, nextAt: null };
  const period = intervalMinutes * MINUTE_MS;
  const missed = Math.floor((now - nextAt) / period) + 1;
  return { missed, nextAt: nextAt + missed * period };
}
