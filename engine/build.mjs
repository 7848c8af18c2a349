// Bundles the engine into one CommonJS file that the program runs with its own Node.js runtime.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

await build({
  absWorkingDir: here,
  entryPoints: ['src/main.js'],
  outfile: 'dist/engine.cjs',
  bundle: true,
  platform: 'node',
  target: 'node24',
  format: 'cjs',
  // Optional native accelerators of discord.js and ws: absent here, looked up with a guarded require.
  external: ['zlib-sync', 'bufferutil', 'utf-8-validate', 'erlpack'],
  legalComments: 'none',
  minifyWhitespace: true,
  minifySyntax: true,
  logLevel: 'warning',
});
