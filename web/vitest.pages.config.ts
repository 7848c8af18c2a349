import { defineConfig } from "vitest/config";
import { browsersAtOnce, busyNow, idleCores } from "./scripts/test-parallelism.mjs";

// Page tests: the built interface served on 127.0.0.1 and driven in Debian's Chromium.
export default defineConfig(async () => ({
  test: {
    environment: "node",
    include: ["test/pages/**/*.test.ts"],
    globalSetup: ["test/support/pages-global-setup.ts"],
    testTimeout: 60_000,
    hookTimeout: 30_000,
    // Conditions are awaited, never slept on: give them room on a busy machine.
    expect: { poll: { timeout: 15_000, interval: 50 } },
    // Each test file drives a browser of its own: as many at once as the machine has room for now, so
    // that a machine busy with other work is not loaded further past its cores.
    fileParallelism: true,
    maxWorkers: browsersAtOnce({ idle: idleCores({ busy: await busyNow() }) }),
  },
}));
