import { describe, expect, it } from "vitest";
import { browsersAtOnce, idleCores, testsAtOnce } from "../../scripts/test-parallelism.mjs";

const GiB = 2 ** 30;

describe("tests at once on a machine", () => {
  it.each([
    { machine: "idle, 8 cores", cores: 8, processors: 8, load: 0, memory: 20 * GiB, tests: 8, browsers: 4 },
    { machine: "half busy", cores: 8, processors: 8, load: 4, memory: 20 * GiB, tests: 4, browsers: 2 },
    {
      machine: "loaded far past its cores",
      cores: 8,
      processors: 8,
      load: 32,
      memory: 20 * GiB,
      tests: 1,
      browsers: 1,
    },
    { machine: "8 cores of a busy 64", cores: 8, processors: 64, load: 40, memory: 20 * GiB, tests: 3, browsers: 1 },
    { machine: "idle, short of memory", cores: 8, processors: 8, load: 0, memory: 1.5 * GiB, tests: 8, browsers: 1 },
  ])("$machine: $tests tests, $browsers with a browser", ({ cores, processors, load, memory, tests, browsers }) => {
    const idle = idleCores({ cores, processors, load });
    expect(testsAtOnce({ idle })).toBe(tests);
    expect(browsersAtOnce({ idle, memory })).toBe(browsers);
  });
});
