import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The native program embeds dist/ and serves it under a strict content security policy: the page
// must hold no inline script, and the entry module must not need the preload polyfill.
export default defineConfig({
  plugins: [react()],
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  preview: { host: "127.0.0.1", strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 900,
  },
});
