// One engine: its database, its bot runtime and the status that the program asks for every three
// seconds. Everything else (request shapes, actions, the bot's features on Discord: features.js) is
// loaded with the first request that needs it, so that an engine whose bot stays stopped starts
// quickly and stays small.

import { EventEmitter } from 'node:events';
import { dirname } from 'node:path';
import { BundleUnavailable, loadFeatures } from './loading/bundles.js';
import { BotRuntime } from './runtime/bot.js';
import { gateDatabase } from './runtime/database-gate.js';
import { discordEndpoints } from './runtime/endpoints.js';
import { RuntimeLog } from './runtime/log.js';
import { StatusReporter } from './runtime/status.js';
import { openEngineDatabase } from './storage/engine-db.js';
import { RuntimeStore } from './storage/runtime-store.js';
import { describeStorageFailure } from './storage/sqlite.js';
import { GENERIC_FAILURE, failure } from './protocol/reply.js';

/**
 * What every part of an engine reaches from the start: its database, its bot runtime and the status.
 * @typedef {object} EngineCore
 * @property {import('node:sqlite').DatabaseSync} db
 * @property {RuntimeStore} store
 * @property {RuntimeLog} log
 * @property {BotRuntime} runtime
 * @property {StatusReporter} reporter
 * @property {() => void} changed Tells the reporter that the status has changed.
 * @property {boolean} restricted
 * @property {string} dataFolder
 * @property {string} databasePath
 * @property {EventEmitter} events
 */

/**
 * @param {{ databasePath: string, restricted: boolean, environment: NodeJS.ProcessEnv }} options
 * @returns {{ serve: (request: any) => Promise<object>, close: () => Promise<void> }}
 */
export function createEngine({ databasePath, restricted, environment }) {
  // A stopped bot's work writes nothing there any more.
  const db = gateDatabase(openEngineDatabase(databasePath));
  const store = new RuntimeStore(db);
  /** @type {StatusReporter} */
  let reporter;
  const changed = () => reporter.changed();
  const log = new RuntimeLog(changed);
  const runtime = new BotRuntime({ log, endpoints: discordEndpoints(environment, { restricted }), changed });
  reporter = new StatusReporter({ runtime, log, store });

  /** @type {EngineCore & { databases?: import('./storage/connected-db.js').ConnectedDatabases }} */
  const engine = {
    db,
    store,
    log,
    runtime,
    reporter,
    changed,
    restricted,
    dataFolder: dirname(databasePath),
    databasePath,
    /** Changes that the features running on Discord follow: modulesChanged, schedulesChanged, workflowsChanged. */
    events: new EventEmitter(),
  };

  /** @type {Promise<(request: any) => Promise<object>> | undefined} */
  let features;
  const installedFeatures = () =>
    (features ??= loadFeatures().then(({ installFeatures }) => installFeatures(engine, environment)));

  async function serve(request) {
    // The interface asks for the status every three seconds: that request alone skips the shape check.
    if (request.action === 'status' && Object.keys(request).length === 1) return reporter.statusReply();
    let serveChecked;
    try {
      serveChecked = await installedFeatures();
    } catch (error) {
      // Nothing of a failed load is kept: the next request loads again, once the bundle is back or
      // engine.db takes writes again.
      features = undefined;
      const message = describeLoadFailure(error);
      // Whatever was asked, the answer carries the status, which now reports the failure.
      runtime.failOutsideDiscord(message);
      return { ...failure(message), data: reporter.snapshot() };
    }
    runtime.recoveredOutsideDiscord();
    return serveChecked(request);
  }

  async function close() {
    await runtime.stop().catch(() => {});
    engine.databases?.closeAll();
    db.close();
  }

  return { serve, close };
}

/** Why the features could not load, in French: a missing bundle, a full disk or a busy engine.db. */
function describeLoadFailure(error) {
  if (error instanceof BundleUnavailable) return error.message;
  process.stderr.write(`${error?.stack ?? error}\n`);
  return describeStorageFailure(error) ?? GENERIC_FAILURE;
}
