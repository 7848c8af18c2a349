// Storage that refuses writes as a user's machine may: a full disk, a database held by another program.

import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DatabaseSync } from 'node:sqlite';

/** A folder on a 2 MiB file system of its own, or null where this process may not mount one. */
export function smallDisk(t) {
  const folder = mkdtempSync(join(tmpdir(), 'vorlane-small-disk-'));
  const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=2m', 'tmpfs', folder]).status === 0;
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

/** Holds the write lock of the database at `path` from another connection; answers its release. */
export function lockDatabase(path) {
  const db = new DatabaseSync(path);
  db.exec('BEGIN EXCLUSIVE');
  return () => {
    db.exec('ROLLBACK');
    db.close();
  };
}
