// How many tests may run at once on this machine, now. Other work counts: the last minute's load
// average, taken against all the machine's processors, leaves this process's share of them (its
// processors, no more than its container's CPU quota lets it use) partly busy. A test that drives a
// browser keeps about two cores busy and holds about a gibibyte. Never fewer than one.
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

/**
 * The cores of this process's share that other work leaves idle. Processors that cannot be counted
 * (none listed without /proc) are taken as the share itself.
 */
export function idleCores({
  cores = os.availableParallelism(),
  quota = cgroupCores(),
  processors = os.cpus().length,
  load = os.loadavg()[0],
} = {}) {
  const share = Math.min(cores, quota > 0 ? quota : Infinity);
  return share * Math.max(0, 1 - load / Math.max(processors, share));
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
