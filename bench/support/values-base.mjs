// Large bases of values as a bot's commands would have written them over time (ten keys a member, one
// server), made beforehand for the database benchmarks. A base is made by one INSERT from a recursive
// query, in the order of its primary key, with neither journal nor sync: 30 million rows take a few
// minutes. Bases are kept between runs in the system's temporary folder; `forgetIndex` brings a
// base back to its state before its first connection.

import { existsSync, mkdirSync, renameSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DatabaseSync } from 'node:sqlite';

export const KEYS = [
  'argent',
  'banque',
  'bonus',
  'defaites',
  'messages',
  'niveau',
  'score',
  'titre',
  'victoires',
  'xp',
];
const FIRST_OWNER = 400000000000000000n;

/** The values table as the engine has always made it, without the index of the database page. */
const VALUES_TABLE = `CREATE TABLE vorlane_values (
  application_id TEXT NOT NULL, guild_id TEXT NOT NULL, owner TEXT NOT NULL, key TEXT NOT NULL,
  value TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (application_id, guild_id, owner, key))`;

/** Makes at `path` a base of `rows` values (a multiple of ten) of the bot on the server. */
export function makeValuesBase(path, rows, { applicationId, guildId }) {
  const making = `${path}.making`;
  const db = new DatabaseSync(making);
  db.exec(`PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144; ${VALUES_TABLE};
    CREATE TEMP TABLE keys (key TEXT); INSERT INTO temp.keys VALUES ${KEYS.map((key) => `('${key}')`).join(', ')}`);
  const insert = db.prepare(`INSERT INTO vorlane_values
    WITH RECURSIVE member(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM member WHERE n + 1 < ?)
    SELECT ?, ?, CAST(${FIRST_OWNER} + n AS TEXT), key, CAST(n AS TEXT), '2026-01-01T00:00:00.000Z'
    FROM member CROSS JOIN temp.keys`);
  insert.run(rows / KEYS.length, applicationId, guildId);
  db.exec('PRAGMA journal_mode = DELETE');
  db.close();
  renameSync(making, path);
  return path;
}

/** A base of `rows` values kept between runs, made the first time it is asked for. */
export function keptValuesBase(rows, ids) {
  const folder = join(tmpdir(), 'vorlane-bench-bases');
  mkdirSync(folder, { recursive: true });
  const path = join(folder, `values-${rows}.sqlite`);
  if (!existsSync(path)) {
    const started = performance.now();
    makeValuesBase(path, rows, ids);
    console.log(`made a base of ${rows} values in ${((performance.now() - started) / 1000).toFixed(0)} s: ${path}`);
  }
  forgetIndex(path);
  return path;
}

/** Removes the index that a connection adds, and the write-ahead log that the engine may switch to. */
export function forgetIndex(path) {
  const db = new DatabaseSync(path, { timeout: 60_000 });
  db.exec('DROP INDEX IF EXISTS vorlane_values_by_key; PRAGMA journal_mode = DELETE');
  db.close();
}

/**
 * Whether the base at `path` has the index of the database page. It never waits for the file: this
 * process also serves the stand-in, which must keep answering the bot meanwhile.
 */
export function hasIndex(path) {
  const db = new DatabaseSync(path, { readOnly: true, timeout: 0 });
  try {
    return Boolean(db.prepare("SELECT 1 FROM sqlite_master WHERE name = 'vorlane_values_by_key'").get());
  } finally {
    db.close();
  }
}

/** The owner of the `index`-th member of a base. */
export function memberOf(index) {
  return String(FIRST_OWNER + BigInt(index));
}
