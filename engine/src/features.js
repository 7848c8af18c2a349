// What an engine serves beyond the status: every request checked against its shape, the runtime
// actions, the relayed actions and the bot's features on Discord, installed on an engine made by
// createEngine the first time a request needs them.

import { actionHandlers } from './actions/index.js';
import { runtimeActions } from './actions/runtime.js';
import { checkRequest, isRuntimeAction } from './protocol/requests.js';
import { WorkflowError, modulesConfigSchema, ticketConfigSchema } from '@vorlane/model';
import { GENERIC_FAILURE, Refusal, failure, okResult } from './protocol/reply.js';
import { installPing } from './runtime/ping.js';
import { installDiscordFeatures } from './discord/index.js';
import { withinDiscordBudget } from './discord/budget.js';
import { CompositionStore } from './storage/composition-store.js';
import { ConnectedDatabases } from './storage/connected-db.js';
import { GuildSettingsStore } from './storage/guild-settings-store.js';
import { ScheduleStore } from './storage/schedule-store.js';
import { DamagedRecord } from './storage/stored-json.js';
import { describeStorageFailure } from './storage/sqlite.js';
import { TicketStore } from './storage/ticket-store.js';
import { WorkflowStore } from './storage/workflow-store.js';

const NEVER_STARTED = 'Démarrez le bot une première fois avant de configurer ses serveurs.';
const UNAVAILABLE_ACTION = 'Action non disponible dans ce moteur.';

/**
 * An engine once its features are installed: the stores of its documents and the bot's features on
 * Discord, beside what `createEngine` made.
 * @typedef {import('./engine.js').EngineCore & {
 *   databases: ConnectedDatabases,
 *   workflows: WorkflowStore,
 *   compositions: CompositionStore,
 *   modules: GuildSettingsStore<import('@vorlane/model').ModulesConfig>,
 *   ticketSettings: GuildSettingsStore<import('@vorlane/model').TicketConfig>,
 *   tickets: TicketStore,
 *   schedules: ScheduleStore,
 *   discord: import('./discord/index.js').DiscordFeatures,
 * }} Engine
 */

/**
 * Adds the stores and features to `core`; answers the function that serves any request.
 * @param {import('./engine.js').EngineCore} core
 * @param {NodeJS.ProcessEnv} environment
 */
export function installFeatures(core, environment) {
  const { db, dataFolder, restricted, runtime, log, reporter } = core;
  // The Discord features complete the engine as they install.
  const engine = /** @type {Engine} */ (
    Object.assign(core, {
      databases: new ConnectedDatabases({ db, dataFolder, restricted, log }),
      workflows: new WorkflowStore(db),
      compositions: new CompositionStore(db),
      modules: new GuildSettingsStore(db, 'guild_modules', modulesConfigSchema),
      ticketSettings: new GuildSettingsStore(db, 'ticket_settings', ticketConfigSchema),
      tickets: new TicketStore(db),
      schedules: new ScheduleStore(db),
    })
  );
  // The Discord features first: what can fail in them (their tables in engine.db) fails before
  // anything is hooked to the bot, so that a load tried again hooks everything once.
  installDiscordFeatures(engine, environment);
  installPing(engine);

  async function serve(request) {
    const check = checkRequest(request);
    if (isRuntimeAction(request.action)) return serveRuntime(check);
    if (!check.ok) return failure(check.error);
    return serveRelayed(check.request);
  }

  async function serveRuntime(check) {
    if (!check.ok) {
      log.error(check.error);
      return { ok: false, error: check.error, data: reporter.snapshot() };
    }
    const request = check.request;
    if (request.action === 'status') return reporter.statusReply();
    try {
      const run = () => runtimeActions[request.action](engine, request);
      // A start answers by itself within a few seconds; the client it starts outlives the request.
      await (request.action === 'start' ? run() : withinDiscordBudget(run, engine.discord.budgetMs));
      return { ok: true, data: reporter.snapshot() };
    } catch (error) {
      const message = describeFailure(error);
      log.error(message);
      return { ok: false, error: message, data: reporter.snapshot() };
    }
  }

  async function serveRelayed(request) {
    const handler = actionHandlers[request.action];
    if (!handler) return failure(UNAVAILABLE_ACTION);
    if (!runtime.applicationId) return failure(NEVER_STARTED);
    try {
      return okResult(await withinDiscordBudget(() => handler(engine, request), engine.discord.budgetMs));
    } catch (error) {
      return failure(describeFailure(error));
    }
  }

  return serve;
}

function describeFailure(error) {
  if (error instanceof Refusal || error instanceof WorkflowError || error instanceof DamagedRecord)
    return error.message;
  process.stderr.write(`${error?.stack ?? error}\n`);
  return describeStorageFailure(error) ?? GENERIC_FAILURE;
}
