// Loaded into an engine before it (`preload`): while the file named by VORLANE_TEST_FAILING_SYNC
// holds an error code (EIO, ENOSPC), every `datasync` of an open file fails with it, as a failing or
// full disk makes it fail. Without that file, the data reaches the disk as usual.

import { readFileSync } from 'node:fs';
import { open } from 'node:fs/promises';
import { constants } from 'node:os';

const control = process.env.VORLANE_TEST_FAILING_SYNC;

function failingCode() {
  try {
    return readFileSync(control, 'utf8').trim();
  } catch {
    return '';
  }
}

const handle = await open(import.meta.filename, 'r');
const fileHandle = Object.getPrototypeOf(handle);
await handle.close();

const datasync = fileHandle.datasync;
fileHandle.datasync = function failingDatasync() {
  const code = failingCode();
  if (!code) return datasync.call(this);
  const error = Object.assign(new Error(`${code}: i/o error, fdatasync`), {
    code,
    errno: -constants.errno[code],
    syscall: 'fdatasync',
  });
  return Promise.reject(error);
};
