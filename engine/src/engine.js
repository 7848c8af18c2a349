// One engine: its database, its bot runtime and the table of actions that the line protocol serves.

import { dirname } from 'node:path';
import { actionHandlers } from './actions/index.js';
import { runtimeActions } from './actions/runtime.js';
import { checkRequest } from './protocol/requests.js';
import { GENERIC_FAILURE, Refusal, failure, okResult } from './protocol/reply.js';
import { BotRuntime } from './runtime/bot.js';
import { discordEndpoints } from './runtime/endpoints.js';
import { RuntimeLog } from './runtime/log.js';
import { installPing } from './runtime/ping.js';
import { StatusReporter } from './runtime/status.js';
import { openEngineDatabase } from './storage/engine-db.js';
import { RuntimeStore } from './storage/runtime-store.js';

const NEVER_STARTED = 'Démarrez le bot une première fois avant de configurer ses serveurs.';
const UNKNOWN_ACTION = 'Action inconnue du moteur.';

export function createEngine({ databasePath, restricted, environment }) {
  const db = openEngineDatabase(databasePath);
  const store = new RuntimeStore(db);
  let reporter;
  const changed = () => reporter.changed();
  const log = new RuntimeLog(changed);
  const runtime = new BotRuntime({ log, endpoints: discordEndpoints(environment, { restricted }), changed });
  reporter = new StatusReporter({ runtime, log, store });

  const engine = { db, store, log, runtime, changed, restricted, dataFolder: dirname(databasePath), databasePath };
  installPing(engine);

  async function serve(request) {
    const action = request.action;
    if (action === 'status' || Object.hasOwn(runtimeActions, action)) return serveRuntime(request);
    if (Object.hasOwn(actionHandlers, action)) return serveRelayed(request);
    return failure(UNKNOWN_ACTION);
  }

  async function serveRuntime(request) {
    const problem = checkRequest(request);
    if (problem) {
      log.error(problem);
      return { ok: false, error: problem, data: reporter.snapshot() };
    }
    if (request.action === 'status') return reporter.statusReply();
    try {
      await runtimeActions[request.action](engine, request);
      return { ok: true, data: reporter.snapshot() };
    } catch (error) {
      const message = describeFailure(error);
      log.error(message);
      return { ok: false, error: message, data: reporter.snapshot() };
    }
  }

  async function serveRelayed(request) {
    const problem = checkRequest(request);
    if (problem) return failure(problem);
    if (!runtime.applicationId) return failure(NEVER_STARTED);
    try {
      return okResult(await actionHandlers[request.action](engine, request));
    } catch (error) {
      return failure(describeFailure(error));
    }
  }

  async function close() {
    await runtime.stop().catch(() => {});
    db.close();
  }

  return { serve, close };
}

function describeFailure(error) {
  if (error instanceof Refusal) return error.message;
  process.stderr.write(`${error?.stack ?? error}\n`);
  return GENERIC_FAILURE;
}
