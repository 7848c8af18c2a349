// Entry point of the bot engine: `node engine.cjs [--restricted] <path of engine.db>`.
//
// --restricted is how the desktop program always runs the engine. It narrows what the engine may do:
//   - Discord addresses given in the environment are honoured only when they point at the loopback
//     interface (tests use a local stand-in); otherwise the bot always talks to discord.com, so no
//     environment can redirect a bot's token elsewhere;
//   - the path of engine.db must be absolute and its folder must already exist: the engine creates
//     no folder for its data. The one folder it makes, with or without the flag, is its compile cache
//     in the user's cache folder (`$XDG_CACHE_HOME/app.vorlane.client/engine`, see
//     loading/compile-cache.js), which holds nothing but compiled code;
//   - a database that the user connects by naming a file may not lie inside the program's data folder
//     (the folder of engine.db), which holds the program's own databases and backups; only the
//     engine's managed databases live there.
// Without the flag (a developer running the engine by hand) these three limits are lifted.
//
// Standard output carries only reply lines; the process ends when its standard input closes.

import { existsSync } from 'node:fs';
import { dirname, isAbsolute, resolve } from 'node:path';
import { createEngine } from './engine.js';
import { useCompileCache } from './loading/compile-cache.js';
import { claimStandardOutput } from './protocol/output.js';
import { serveLines } from './protocol/lines.js';
import { failure } from './protocol/reply.js';
import { unavailableReply } from './runtime/status.js';
import { describeStorageFailure } from './storage/sqlite.js';

claimStandardOutput();
useCompileCache(process.env);
process.on('unhandledRejection', (/** @type {any} */ reason) => process.stderr.write(`${reason?.stack ?? reason}\n`));
process.on('uncaughtException', (error) => process.stderr.write(`${error?.stack ?? error}\n`));

const args = process.argv.slice(2);
const restricted = args.includes('--restricted');
const positional = args.filter((arg) => !arg.startsWith('--'));

const problem = checkDatabasePath(positional[0], restricted);
if (problem) {
  serveLines(
    () => failure(problem),
    () => process.exit(1),
  );
} else {
  startEngine(restricted ? positional[0] : resolve(positional[0]));
}

// An engine.db that cannot be opened at launch (held by another engine, a full disk) is tried again
// with each request, which meanwhile answers why in French.
function startEngine(databasePath) {
  /** @type {ReturnType<typeof createEngine> | null} */
  let engine = null;
  let whyUnavailable = '';
  const opened = () => {
    try {
      engine ??= createEngine({ databasePath, restricted, environment: process.env });
    } catch (error) {
      process.stderr.write(`${error?.stack ?? error}\n`);
      whyUnavailable = describeStorageFailure(error) ?? 'Base du moteur inaccessible.';
    }
    return engine;
  };
  opened();
  serveLines(
    (request) => opened()?.serve(request) ?? unavailableReply(whyUnavailable),
    async () => {
      if (!engine) process.exit(1);
      await engine.close().catch(() => {});
      process.exit(0);
    },
  );
}

function checkDatabasePath(path, restricted) {
  if (!path) return 'Chemin de la base du moteur absent.';
  if (restricted && (!isAbsolute(path) || !existsSync(dirname(path)))) return 'Chemin de la base du moteur invalide.';
  return null;
}
