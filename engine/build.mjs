// Bundles the engine into three CommonJS files, side by side, that the program runs with its own
// Node.js runtime:
//   - engine.cjs, the script the program launches: it turns the compile cache on, then loads
//   - engine-main.cjs, the engine itself, which loads
//   - engine-discord.cjs, discord.js and its dependencies, only when a bot starts, so that an engine
//     whose bot is stopped neither compiles nor holds them.
// Each file loads the next by a path relative to its own.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

const common = {
  absWorkingDir: here,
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
};

/** Makes the imports of `specifier` a require of the bundle `file` beside the output. */
function loadFromBundle(specifier, file) {
  const namespace = `bundle:${file}`;
  const exactly = new RegExp(`^${specifier.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
  return {
    name: `load-${file}`,
    setup(builder) {
      builder.onResolve({ filter: exactly }, ({ path }) => ({ path, namespace }));
      builder.onLoad({ filter: /.*/, namespace }, () => ({ contents: `module.exports = require('./${file}');`, loader: 'js' }));
      builder.onResolve({ filter: /.*/, namespace }, ({ path }) => ({ path, external: true }));
    },
  };
}

await Promise.all([
  build({ ...common, entryPoints: ['src/loading/start.js'], outfile: 'dist/engine.cjs', plugins: [loadFromBundle('../main.js', 'engine-main.cjs')] }),
  build({ ...common, entryPoints: ['src/main.js'], outfile: 'dist/engine-main.cjs', plugins: [loadFromBundle('discord.js', 'engine-discord.cjs')] }),
  build({
    ...common,
    stdin: { contents: "module.exports = require('discord.js');", resolveDir: here, loader: 'js' },
    outfile: 'dist/engine-discord.cjs',
  }),
]);
