// How many tests may run at once on this machine, now. Other work counts: the processors busy over the
// last second, taken against all the machine's processors, leave this process's share of them (its
// processors, no more than its container's CPU quota lets it use) partly busy. The last second, not the
// last minute's load average: the load average still counts the work this test command has just
// finished (a build, the page tests) as if it went on. A test that drives a browser keeps about two cores
// busy and holds about a gibibyte: never more tests than the free memory holds browsers.
//   node web/scripts/test-parallelism.mjs [browsers]  prints the number of tests, or of browser tests
import { readFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const CORES_PER_BROWSER = 2;
export const BYTES_PER_BROWSER = 2 ** 30;

/**
 * The processors that the CPU quota of this process's control group lets it use (2.5 for 250 ms of
 * every 100 ms), or Infinity without a quota. The group's own folder is read first, then the root of
 * its hierarchy, which a container sees as its own group. `root` is where the system's files lie.
 */
export function cgroupCores(root = "/") {
  const read = (file) => {
    try {
      return readFileSync(path.join(root, file), "utf8").trim();
    } catch {
      return null;
    }
  };
  const groups = (read("proc/self/cgroup") ?? "").split("\n").map((line) => line.split(":"));
  const groupOf = (test) => groups.find(([, controllers]) => test(controllers))?.[2] ?? "/";
  const unified = groupOf((controllers) => controllers === "");
  const v1 = groupOf((controllers) => controllers?.split(",").includes("cpu"));
  for (const folder of [`sys/fs/cgroup${unified}`, "sys/fs/cgroup"]) {
    const max = read(`${folder}/cpu.max`); // "<quota> <period>", or "max <period>" without a quota
    if (max !== null) {
      const [quota, period] = max.split(" ");
      return quota === "max" ? Infinity : Number(quota) / Number(period);
    }
  }
  for (const mount of ["sys/fs/cgroup/cpu", "sys/fs/cgroup/cpu,cpuacct"]) {
    for (const folder of [`${mount}${v1}`, mount]) {
      const quota = read(`${folder}/cpu.cfs_quota_us`); // -1 without a quota
      if (quota !== null)
        return Number(quota) < 0 ? Infinity : Number(quota) / Number(read(`${folder}/cpu.cfs_period_us`));
    }
  }
  return Infinity;
}

/** How long the processors are watched to tell how busy they are now. */
export const SAMPLE_MS = 1000;

/**
 * How many processors were busy between two readings of `os.cpus()`: the share of each one's time spent
 * on anything but idling, summed. Null when the readings list no processor or differ (none listed
 * without /proc, one taken offline meanwhile).
 */
export function busyProcessors(before, after) {
  if (before.length === 0 || before.length !== after.length) return null;
  const total = ({ times }) => times.user + times.nice + times.sys + times.idle + times.irq;
  return before.reduce((busy, start, index) => {
    const end = after[index];
    const elapsed = total(end) - total(start);
    return elapsed > 0 ? busy + 1 - (end.times.idle - start.times.idle) / elapsed : busy;
  }, 0);
}

/** The processors busy over the next `SAMPLE_MS`; the last minute's load average where they cannot be read. */
export async function busyNow() {
  const before = os.cpus();
  await new Promise((resolve) => setTimeout(resolve, SAMPLE_MS));
  return busyProcessors(before, os.cpus()) ?? os.loadavg()[0];
}

/** The processors this process may use: its own, no more than its container's CPU quota lets it use. */
export function shareOfProcessors({ cores = os.availableParallelism(), quota = cgroupCores() } = {}) {
  return Math.min(cores, quota > 0 ? quota : Infinity);
}

/**
 * The cores of this process's share that other work leaves idle, `busy` of the machine's processors being
 * busy (`busyNow`). Processors that cannot be counted (none listed without /proc) are taken as the share
 * itself.
 */
export function idleCores({ share = shareOfProcessors(), processors = os.cpus().length, busy }) {
  return share * Math.max(0, 1 - busy / Math.max(processors, share));
}

/** How many browsers the free memory holds, at least one. */
function browsersInMemory(memory) {
  return Math.max(1, Math.floor(memory / BYTES_PER_BROWSER));
}

/**
 * How many tests may run at once: as many as the idle cores, never more than the free memory holds
 * browsers (a test of the real window drives one). Never fewer than the share holds browsers either:
 * these tests mostly wait on a program, an engine or a window, so that a few of them share a machine
 * busy with other work without slowing it, where one at a time would only make the run last.
 */
export function testsAtOnce({ share = shareOfProcessors(), idle, memory = process.availableMemory() }) {
  const floor = Math.floor(share / CORES_PER_BROWSER);
  return Math.min(Math.max(1, floor, Math.floor(idle)), browsersInMemory(memory));
}

/** How many tests that each drive a browser may run at once. */
export function browsersAtOnce({ idle, memory = process.availableMemory() }) {
  return Math.min(Math.max(1, Math.floor(idle / CORES_PER_BROWSER)), browsersInMemory(memory));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const idle = idleCores({ busy: await busyNow() });
  console.log(process.argv[2] === "browsers" ? browsersAtOnce({ idle }) : testsAtOnce({ idle }));
}
