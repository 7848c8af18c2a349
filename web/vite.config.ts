import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";

// react-router's package exports only its development build, with its checks and warnings; the bundle
// takes the production build that ships beside it.
const reactRouterRoot = dirname(createRequire(import.meta.url).resolve("react-router/package.json"));
const reactRouterProduction = join(reactRouterRoot, "dist", "production", "index.mjs");

// The native program embeds dist/ and serves it under a strict content security policy: the page
// must hold no inline script, and the entry module must not need the preload polyfill.
export default defineConfig({
  plugins: [react()],
  resolve: { alias: [{ find: /^react-router$/, replacement: reactRouterProduction }] },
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
