import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import {
  browsersAtOnce,
  busyProcessors,
  cgroupCores,
  idleCores,
  shareOfProcessors,
  testsAtOnce,
} from "../../scripts/test-parallelism.mjs";

const GiB = 2 ** 30;

describe("tests at once on a machine", () => {
  // `busy`: the processors busy now, of all the machine's `processors`.
  it.each([
    { machine: "idle, 8 cores", cores: 8, processors: 8, busy: 0, memory: 20 * GiB, tests: 8, browsers: 4 },
    { machine: "half busy", cores: 8, processors: 8, busy: 4, memory: 20 * GiB, tests: 4, browsers: 2 },
    { machine: "6 of 8 busy", cores: 8, processors: 8, busy: 6, memory: 20 * GiB, tests: 4, browsers: 1 },
    {
      machine: "loaded far past its cores",
      cores: 8,
      processors: 8,
      busy: 32,
      memory: 20 * GiB,
      tests: 4,
      browsers: 1,
    },
    { machine: "8 cores of a busy 64", cores: 8, processors: 64, busy: 40, memory: 20 * GiB, tests: 4, browsers: 1 },
    { machine: "idle, short of memory", cores: 8, processors: 8, busy: 0, memory: 1.5 * GiB, tests: 1, browsers: 1 },
    { machine: "idle, 3 GiB free", cores: 8, processors: 8, busy: 0, memory: 3 * GiB, tests: 3, browsers: 3 },
    { machine: "one core", cores: 1, processors: 1, busy: 0, memory: 20 * GiB, tests: 1, browsers: 1 },
    { machine: "one busy core", cores: 1, processors: 1, busy: 1, memory: 20 * GiB, tests: 1, browsers: 1 },
    // Without /proc no processor is listed ("uncounted"), whether or not the load is known.
    { machine: "idle, uncounted", cores: 8, processors: 0, busy: 0, memory: 20 * GiB, tests: 8, browsers: 4 },
    { machine: "half busy, uncounted", cores: 8, processors: 0, busy: 4, memory: 20 * GiB, tests: 4, browsers: 2 },
    { machine: "quota of 2 of 8", cores: 8, quota: 2, processors: 8, busy: 0, memory: 20 * GiB, tests: 2, browsers: 1 },
    {
      machine: "quota of 2 of 8, busy",
      cores: 8,
      quota: 2,
      processors: 8,
      busy: 8,
      memory: 20 * GiB,
      tests: 1,
      browsers: 1,
    },
    {
      machine: "unreadable quota",
      cores: 8,
      quota: NaN,
      processors: 8,
      busy: 0,
      memory: 20 * GiB,
      tests: 8,
      browsers: 4,
    },
  ])(
    "$machine: $tests tests, $browsers with a browser",
    ({ cores, quota, processors, busy, memory, tests, browsers }) => {
      const share = shareOfProcessors({ cores, quota: quota ?? Infinity });
      const idle = idleCores({ share, processors, busy });
      expect(testsAtOnce({ share, idle, memory })).toBe(tests);
      expect(browsersAtOnce({ idle, memory })).toBe(browsers);
    },
  );
});

describe("the processors busy between two readings", () => {
  /** A processor's times since start-up (milliseconds), as `os.cpus()` lists them. */
  const processor = (busy: number, idle: number) => ({ times: { user: busy, nice: 0, sys: 0, idle, irq: 0 } });

  it.each([
    {
      readings: "two idle processors",
      before: [
        [0, 0],
        [0, 0],
      ],
      after: [
        [0, 1000],
        [0, 1000],
      ],
      busy: 0,
    },
    {
      readings: "one busy, one idle",
      before: [
        [0, 0],
        [0, 0],
      ],
      after: [
        [1000, 0],
        [0, 1000],
      ],
      busy: 1,
    },
    // A processor busy long ago and idle now counts as idle: only the time between the readings counts.
    {
      readings: "busy before, idle now",
      before: [
        [90000, 10],
        [0, 0],
      ],
      after: [
        [90000, 1010],
        [0, 1000],
      ],
      busy: 0,
    },
    {
      readings: "half of each",
      before: [
        [0, 0],
        [0, 0],
      ],
      after: [
        [500, 500],
        [500, 500],
      ],
      busy: 1,
    },
    { readings: "a processor whose times stand still", before: [[5, 5]], after: [[5, 5]], busy: 0 },
    { readings: "no processor listed", before: [], after: [], busy: null },
    {
      readings: "a processor taken offline meanwhile",
      before: [
        [0, 0],
        [0, 0],
      ],
      after: [[0, 1000]],
      busy: null,
    },
  ])("$readings: $busy", ({ before, after, busy }) => {
    const times = (reading: number[][]) => reading.map(([used, idle]) => processor(used!, idle!));
    expect(busyProcessors(times(before), times(after))).toBe(busy);
  });
});

describe("the processors that a container's CPU quota leaves", () => {
  let root = "";
  afterEach(() => rmSync(root, { recursive: true, force: true }));

  /** A system's files under a folder of their own: `files` maps each path to its text. */
  function system(files: Record<string, string>): string {
    root = mkdtempSync(path.join(tmpdir(), "vorlane-cgroup-"));
    for (const [file, text] of Object.entries(files)) {
      mkdirSync(path.dirname(path.join(root, file)), { recursive: true });
      writeFileSync(path.join(root, file), text);
    }
    return root;
  }

  it.each<{ system: string; files: Record<string, string>; cores: number }>([
    {
      system: "a cgroup v2 container at 2.5 processors",
      files: { "proc/self/cgroup": "0::/\n", "sys/fs/cgroup/cpu.max": "250000 100000\n" },
      cores: 2.5,
    },
    {
      system: "a cgroup v2 service with a quota of its own",
      files: {
        "proc/self/cgroup": "0::/ci.slice/runner.service\n",
        "sys/fs/cgroup/cpu.max": "max 100000\n",
        "sys/fs/cgroup/ci.slice/runner.service/cpu.max": "100000 100000\n",
      },
      cores: 1,
    },
    {
      system: "a cgroup v1 container, its own group at the mount's root",
      files: {
        "proc/self/cgroup": "4:cpu,cpuacct:/docker/0123abcd\n0::/\n",
        "sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us": "150000\n",
        "sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us": "100000\n",
      },
      cores: 1.5,
    },
    {
      system: "cgroup v1 with no quota",
      files: {
        "proc/self/cgroup": "1:cpu:/\n0::/\n",
        "sys/fs/cgroup/cpu/cpu.cfs_quota_us": "-1\n",
        "sys/fs/cgroup/cpu/cpu.cfs_period_us": "100000\n",
      },
      cores: Infinity,
    },
    { system: "no cgroup files at all", files: {}, cores: Infinity },
  ])("$system: $cores", ({ files, cores }) => {
    expect(cgroupCores(system(files))).toBe(cores);
  });
});
