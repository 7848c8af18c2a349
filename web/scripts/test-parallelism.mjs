// How many tests may run at once on this machine, now. Other work counts: the last minute's load
// average, taken against all the machine's processors, leaves this process's share of them partly
// busy. A test that drives a browser keeps about two cores busy and holds about a gibibyte. Never
// fewer than one.
//   node web/scripts/test-parallelism.mjs [browsers]  prints the number of tests, or of browser tests
import os from "node:os";
import { fileURLToPath } from "node:url";

export const CORES_PER_BROWSER = 2;
export const BYTES_PER_BROWSER = 2 ** 30;

/** The cores of this process's share that other work leaves idle. */
export function idleCores({
  cores = os.availableParallelism(),
  processors = os.cpus().length,
  load = os.loadavg()[0],
} = {}) {
  return cores * Math.max(0, 1 - load / processors);
}

/** How many tests may run at once. */
export function testsAtOnce({ idle = idleCores() } = {}) {
  return Math.max(1, Math.floor(idle));
}

/** How many tests that each drive a browser may run at once. */
export function browsersAtOnce({ idle = idleCores(), memory = process.availableMemory() } = {}) {
  const byCores = Math.floor(idle / CORES_PER_BROWSER);
  const byMemory = Math.floor(memory / BYTES_PER_BROWSER);
  return Math.max(1, Math.min(byCores, byMemory));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  console.log(process.argv[2] === "browsers" ? browsersAtOnce() : testsAtOnce());
}
