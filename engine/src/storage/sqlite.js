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

export function isBusy(error) {
  return /SQLITE_BUSY|database is locked/i.test(String(error?.message ?? error)) || error?.errcode === 5;
}

/** Sleeps without an event loop: only used while the engine opens its database at launch. */
export function pause(milliseconds) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, milliseconds);
}
