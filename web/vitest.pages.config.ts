import { defineConfig } from "vitest/config";

// Page tests: the built interface served on 127.0.0.1 and driven in Debian's Chromium.
export default defineConfig({
  test: {
    environment: "node",
    include: ["test/pages/**/*.test.ts"],
    globalSetup: ["test/support/pages-global-setup.ts"],
    testTimeout: 30_000,
    hookTimeout: 30_000,
    fileParallelism: true,
  },
});
