// Bundles the engine into three CommonJS files, side by side, that the program runs with its own
// Node.js runtime:
//   - engine.cjs, the script that the program launches: the line protocol, the database, the bot's
//     runtime and its status;
//   - engine-features.cjs, everything else that the engine serves (features.js), loaded with the
//     first request other than the status;
//   - engine-discord.cjs, discord.js and its dependencies, loaded when a bot starts: it exports
//     discord.js as `discord` and its gateway library, @discordjs/ws, as `gateway`.
// engine.cjs loads the others by a path relative to its own. A source file that both engine.cjs and
// engine-features.cjs use is bundled once, in engine.cjs, and engine-features.cjs takes it from
// there: its classes and its state must exist once.
import { build } from 'esbuild';
import { relative } from 'node:path';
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

const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

/** Makes the imports of `specifier` a require of the bundle `file` beside the output, or of its export `key`. */
function loadFromBundle(specifier, file, key) {
  const namespace = `bundle:${file}${key ? `:${key}` : ''}`;
  return {
    name: `load-${specifier}`,
    setup(builder) {
      builder.onResolve({ filter: exactly(specifier) }, ({ path }) => ({ path, namespace }));
      builder.onLoad({ filter: /.*/, namespace }, () => ({
        contents: `module.exports = require('./${file}')${key ? `.${key}` : ''};`,
        loader: 'js',
      }));
      builder.onResolve({ filter: /.*/, namespace }, ({ path }) => ({ path, external: true }));
    },
  };
}

/** Makes the imports of the source files in `shared` a require of what engine.cjs exports for them. */
function takeFromEngine(shared) {
  const namespace = 'engine';
  const resolving = Symbol('resolving');
  return {
    name: 'take-from-engine',
    setup(builder) {
      builder.onResolve({ filter: /^\./, namespace: 'file' }, async ({ path, pluginData, ...place }) => {
        if (pluginData === resolving) return undefined;
        const resolved = await builder.resolve(path, { ...place, pluginData: resolving });
        const key = shared.get(relative(here, resolved.path));
        return key ? { path: key, namespace } : resolved;
      });
      builder.onLoad({ filter: /.*/, namespace }, ({ path: key }) => ({
        contents: `module.exports = require('./engine.cjs').${key};`,
        loader: 'js',
      }));
      builder.onResolve({ filter: /.*/, namespace }, ({ path }) => ({ path, external: true }));
    },
  };
}

const discordBundle = [
  loadFromBundle('discord.js', 'engine-discord.cjs', 'discord'),
  loadFromBundle('@discordjs/ws', 'engine-discord.cjs', 'gateway'),
];
const engine = {
  entryPoints: ['src/main.js'],
  plugins: [loadFromBundle('../features.js', 'engine-features.cjs'), ...discordBundle],
};
const features = { entryPoints: ['src/features.js'], plugins: discordBundle };

/** The source files that the two bundles would both hold, each with the key engine.cjs exports it by. */
async function sharedSources() {
  const sources = async (options) =>
    Object.keys((await build({ ...common, ...options, write: false, outdir: 'dist', metafile: true })).metafile.inputs);
  const inEngine = new Set(await sources(engine));
  const both = (await sources(features)).filter((file) => inEngine.has(file) && !file.startsWith('bundle:'));
  return new Map(both.map((file, index) => [file, `shared${index}`]));
}

const shared = await sharedSources();
const engineEntry = [
  ...[...shared].map(([file, key]) => `export * as ${key} from './${file}';`),
  "import './src/main.js';",
].join('\n');

await Promise.all([
  build({
    ...common,
    ...engine,
    entryPoints: undefined,
    stdin: { contents: engineEntry, resolveDir: here, sourcefile: 'engine.js', loader: 'js' },
    outfile: 'dist/engine.cjs',
  }),
  build({
    ...common,
    ...features,
    outfile: 'dist/engine-features.cjs',
    plugins: [...features.plugins, takeFromEngine(shared)],
  }),
  build({
    ...common,
    stdin: {
      contents: "exports.discord = require('discord.js'); exports.gateway = require('@discordjs/ws');",
      resolveDir: here,
      loader: 'js',
    },
    // discord.js looks its cache limits up by class name (200 messages a channel): names must survive.
    keepNames: true,
    outfile: 'dist/engine-discord.cjs',
  }),
]);
