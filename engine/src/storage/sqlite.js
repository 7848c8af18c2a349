// Small helpers over node:sqlite shared by the engine database and the connected databases.

import { DatabaseSync } from 'node:sqlite';

export const BUSY_TIMEOUT_MS = 5000;

export function openDatabase(path, { readOnly = false } = {}) {
  const db = new DatabaseSync(path, { readOnly, timeout: BUSY_TIMEOUT_MS });
  return db;
}

/** Runs `work` inside one write transaction that waits for other writers instead of failing. */
export function inTransaction(db, work) {
  db.exec('BEGIN IMMEDIATE');
  try {
    const result = work();
    db.exec('COMMIT');
    return result;
  } catch (error) {
    if (db.isTransaction) db.exec('ROLLBACK');
    throw error;
  }
}

const SQLITE_BUSY = 5;
const SQLITE_LOCKED = 6;
const SQLITE_FULL = 13;

export const DISK_FULL = 'Enregistrement impossible : disque plein.';
export const DATABASE_BUSY = 'Base occupée : réessayez dans un instant.';

/** The primary result code of a SQLite failure (its extended code carries more in its high bits). */
function resultCode(error) {
  return typeof error?.errcode === 'number' ? error.errcode & 0xff : undefined;
}

export function isBusy(error) {
  const code = resultCode(error);
  return (
    code === SQLITE_BUSY ||
    code === SQLITE_LOCKED ||
    /SQLITE_BUSY|database is locked/i.test(String(error?.message ?? error))
  );
}

/** What the user can do about a storage failure, in French: a full disk or a busy database; else null. */
export function describeStorageFailure(error) {
  if (resultCode(error) === SQLITE_FULL) return DISK_FULL;
  if (isBusy(error)) return DATABASE_BUSY;
  return null;
}

/** Sleeps without an event loop: only used while the engine opens its database at launch. */
export function pause(milliseconds) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, milliseconds);
}
