// SQLite files as users have them, for the tests of connected databases: bases made beforehand,
// folders that cannot be written, full disks and locks held by another program.

import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DatabaseSync } from 'node:sqlite';

/** The values table as the engine has always made it, without the index of the database page. */
export const VALUES_TABLE = `CREATE TABLE vorlane_values (
  application_id TEXT NOT NULL, guild_id TEXT NOT NULL, owner TEXT NOT NULL, key TEXT NOT NULL,
  value TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (application_id, guild_id, owner, key))`;

/**
 * A base made beforehand at `path`: `setup` SQL, then `rows` ([owner, key, value] of any SQLite
 * type) of the bot `applicationId` on the server `guildId`.
 */
export function valuesBase(path, { applicationId, guildId, rows = [], setup = VALUES_TABLE }) {
  const db = new DatabaseSync(path);
  db.exec(setup);
  if (rows.length > 0) {
    const insert = db.prepare(
      "INSERT INTO vorlane_values (application_id, guild_id, owner, key, value, updated_at) VALUES (?, ?, ?, ?, ?, '2026-01-01T00:00:00.000Z')",
    );
    db.exec('BEGIN');
    for (const [owner, key, value] of rows) insert.run(applicationId, guildId, owner, key, value);
    db.exec('COMMIT');
  }
  db.close();
  return path;
}

/** The names of the indexes of the values table in the file at `path`. */
export function valueIndexes(path) {
  const db = new DatabaseSync(path, { readOnly: true, timeout: 5000 });
  try {
    return db
      .prepare(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'vorlane_values' AND sql IS NOT NULL",
      )
      .all()
      .map((row) => row.name);
  } finally {
    db.close();
  }
}

/** Switches the file at `path` to another journal mode, as an older engine or another program left it. */
export function setJournalMode(path, mode) {
  const db = new DatabaseSync(path, { timeout: 5000 });
  db.exec(`PRAGMA journal_mode = ${mode}`);
  db.close();
}

export function journalMode(path) {
  const db = new DatabaseSync(path, { readOnly: true, timeout: 5000 });
  try {
    return db.prepare('PRAGMA journal_mode').get().journal_mode;
  } finally {
    db.close();
  }
}

/**
 * A folder on a small file system of its own (`size`, e.g. "2m"), or null where this process may
 * not mount one.
 */
export function smallDisk(t, size = '2m') {
  const folder = mkdtempSync(join(tmpdir(), 'vorlane-small-disk-'));
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', folder]).status === 0;
  // Unmounted lazily: the engine, ended by a later hook, keeps its files until it ends.
  t.after(() => {
    if (mounted) spawnSync('umount', ['-l', folder]);
    rmSync(folder, { recursive: true, force: true });
  });
  return mounted ? folder : null;
}

/** Fills the file system of `folder` with one file; answers the way to free the space again. */
export function fillDisk(folder) {
  const filler = join(folder, 'filler');
  const fd = openSync(filler, 'w');
  try {
    for (;;) writeSync(fd, Buffer.alloc(16 * 1024));
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  } finally {
    closeSync(fd);
  }
  return () => rmSync(filler);
}

/**
 * Makes `folder` and its files impossible to write, even for the superuser (a file system mounted
 * read-only by `smallDisk`); answers false where this process cannot.
 */
export function makeReadOnly(folder, mountedBySmallDisk) {
  if (process.getuid?.() !== 0) {
    spawnSync('chmod', ['-R', 'a-w', folder]);
    return true;
  }
  return mountedBySmallDisk && spawnSync('mount', ['-o', 'remount,ro', folder]).status === 0;
}

/** Holds the write lock of the database at `path` from another connection; answers its release. */
export function lockDatabase(path) {
  const db = new DatabaseSync(path);
  db.exec('BEGIN EXCLUSIVE');
  return () => {
    db.exec('ROLLBACK');
    db.close();
  };
}

/** Holds a read transaction on the database at `path` from another connection; answers its release. */
export function readDatabase(path) {
  const db = new DatabaseSync(path, { readOnly: true });
  db.exec('BEGIN');
  db.prepare('SELECT count(*) FROM sqlite_master').get();
  return () => {
    db.exec('COMMIT');
    db.close();
  };
}
