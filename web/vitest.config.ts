import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

export default defineConfig({
  plugins: [react()],
  test: {
    environment: "jsdom",
    include: ["test/unit/**/*.test.{ts,tsx}"],
    setupFiles: ["test/support/unit-setup.ts"],
    // Bounds for a test that never reaches its condition, not speed targets.
    testTimeout: 30_000,
  },
});
