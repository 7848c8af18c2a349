// Memory figures of a running process, read from /proc.

import { readFileSync } from 'node:fs';

/** Private (unshared) memory of a process: clean and dirty private pages, in MiB. */
export function privateMebibytes(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kib = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))[1]);
  return (kib('Private_Clean') + kib('Private_Dirty')) / 1024;
}
