// engine.db: one file shared by the engines of every profile at once. WAL lets them read while one
// writes, the busy timeout makes writers wait for each other, and migrations run inside a write
// transaction so that engines starting together apply each one exactly once.

import { MIGRATIONS } from './migrations.js';
import { BUSY_TIMEOUT_MS, inTransaction, isBusy, openDatabase, pause } from './sqlite.js';

export function openEngineDatabase(path) {
  const db = openDatabase(path);
  try {
    enableWriteAheadLog(db);
    db.exec('PRAGMA foreign_keys = ON');
    migrate(db);
  } catch (error) {
    db.close(); // opened again by a later try
    throw error;
  }
  return db;
}

// Switching a new file to WAL needs a moment alone with it; another engine doing the same at the same
// instant makes SQLite answer "busy" without waiting, so retry until the busy timeout has passed.
function enableWriteAheadLog(db) {
  const deadline = Date.now() + BUSY_TIMEOUT_MS;
  for (;;) {
    try {
      const { journal_mode: mode } = db.prepare('PRAGMA journal_mode = WAL').get();
      if (mode === 'wal' || Date.now() > deadline) return;
    } catch (error) {
      if (!isBusy(error) || Date.now() > deadline) throw error;
    }
    pause(20);
  }
}

function migrate(db) {
  inTransaction(db, () => {
    const { user_version: applied } = db.prepare('PRAGMA user_version').get();
    for (let version = applied + 1; version <= MIGRATIONS.length; version += 1) {
      db.exec(MIGRATIONS[version - 1]);
    }
    if (applied < MIGRATIONS.length) db.exec(`PRAGMA user_version = ${MIGRATIONS.length}`);
  });
}
