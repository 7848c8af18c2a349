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
  if (resultCode(error) === SQLITE_FULL || error?.code === 'ENOSPC') return DISK_FULL;
  if (isBusy(error)) return DATABASE_BUSY;
  return null;
}

/**
 * Runs `work` (synchronous, on a connection opened with no busy timeout) again and again while the
 * database is busy, until `deadline` (on the monotonic clock of `performance.now()`): the event loop
 * keeps turning between tries, so nothing else waits while this one does.
 */
export async function whileBusy(work, deadline) {
  for (;;) {
    try {
      return work();
    } catch (error) {
      if (!isBusy(error) || performance.now() >= deadline) throw error;
    }
    await new Promise((resolve) => setTimeout(resolve, BUSY_RETRY_MS));
  }
}

const BUSY_RETRY_MS = 5;

/**
 * Runs `work` inside one write transaction on a connection opened with no busy timeout, waiting for
 * other connections without holding the event loop: the start and the commit are tried again while
 * the database is busy, for at most BUSY_TIMEOUT_MS. A commit that must wait for a reader keeps the
 * transaction (and its claim on the file) until the reader is done. The caller runs one at a time.
 */
export async function inTransactionWithoutBlocking(db, work) {
  const deadline = performance.now() + BUSY_TIMEOUT_MS;
  await whileBusy(() => db.exec('BEGIN IMMEDIATE'), deadline);
  try {
    const result = work();
    await whileBusy(() => db.exec('COMMIT'), deadline);
    return result;
  } catch (error) {
    // The connection may have been closed while the transaction waited.
    if (db.isOpen && db.isTransaction) db.exec('ROLLBACK');
    throw error;
  }
}

/** Sleeps without an event loop: only used while the engine opens its database at launch. */
export function pause(milliseconds) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, milliseconds);
}
