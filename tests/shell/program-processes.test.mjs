// The window tests' end of a run: the processes that a program leaves behind (WebKit's web and network
// processes write into the run's cache and data folders as they end) are waited for before the run's
// folders go, and those that never end are killed and named.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { freshFolders, processesOfGroup, start, waitFor } from './support/desktop.mjs';

// A stand-in for the program: a shell whose child, once it has left the mark $2, goes on writing into
// the run's folder ($1) after the shell's end, then leaves the mark $3.
const LATE_WRITER = `(touch "$2"; sleep 0.5; for n in 1 2 3 4 5; do mkdir -p "$1/cache" && echo late > "$1/cache/$n"; done; touch "$3") &`;

test('a run whose program left a process behind ends only once that process has', async () => {
  const cases = [
    ['a program that ends by itself', 'exit 0'],
    ['a program that the end of the run kills', 'exec sleep 600'],
  ];
  for (const [name, end] of cases) {
    const folders = freshFolders();
    const marks = freshFolders();
    const [begun, written] = [path.join(marks.root, 'begun'), path.join(marks.root, 'written')];
    const app = start(['-c', `${LATE_WRITER} ${end}`, 'stand-in', folders.root, begun, written], {}, '/bin/sh');
    try {
      await waitFor(() => existsSync(begun), `${name}: the late writer begun`);
      await app.stop();
      folders.remove();
      await waitFor(() => existsSync(written), `${name}: the late writer done`);
      assert.equal(existsSync(folders.root), false, `${name}: the run's folder stays removed`);
    } finally {
      folders.remove();
      marks.remove();
    }
  }
});

test('processes that never end after their program are killed, and the end of the run names them', async () => {
  const app = start(['-c', 'sleep 600 & exit 0'], {}, '/bin/sh');
  await app.ended;
  await assert.rejects(app.stop(500), /outlived it by 500 ms: \d+ sleep/);
  assert.deepEqual(processesOfGroup(app.child.pid), []);
});
