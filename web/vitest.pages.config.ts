import { defineConfig } from "vitest/config";

// Page tests: the built interface served on 127.0.0.1 and driven in Debian's Chromium.
export default defineConfig({
  test: {
    environment: "node",
    include: ["test/pages/**/*.test.ts"],
    globalSetup: ["test/support/pages-global-setup.ts"],
    testTimeout: 60_000,
    hookTimeout: 30_000,
    // Conditions are awaited, never slept on: give them room on a busy machine.
    expect: { poll: { timeout: 15_000, interval: 50 } },
    fileParallelism: true,
  },
});
