// The relayed actions that this engine serves, by name. Each handler takes the engine and the request
// already checked against its shape, and answers the action's result or throws a refusal.

import { compositionActions } from './compositions.js';
import { databaseActions } from './database.js';
import { discordActions } from '../discord/index.js';
import { guildDataActions } from './guild-data.js';
import { guildTransferActions } from './guild-transfer.js';
import { moduleActions } from './modules.js';
import { scheduleActions } from './schedules.js';
import { ticketActions } from './tickets.js';
import { workflowActions } from './workflows.js';

/**
 * @typedef {import('../features.js').Engine} Engine
 * @typedef {import('@vorlane/model').EditorRequest} EditorRequest
 * @typedef {import('@vorlane/model').RuntimeRequest} RuntimeRequest
 */

/**
 * A table of relayed actions, by name: each takes the engine and its request, already checked
 * against the action's shape, and answers the action's result or throws a refusal.
 * @typedef {{ [A in EditorRequest['action']]?: (engine: Engine, request: Extract<EditorRequest, { action: A }>) => unknown }} ActionTable
 */

/**
 * The runtime actions, by name: each takes the engine and its checked request.
 * @typedef {{ [A in RuntimeRequest['action']]?: (engine: Engine, request: Extract<RuntimeRequest, { action: A }>) => Promise<void> }} RuntimeTable
 */

/** Every relayed action has its handler. */
export const actionHandlers = /** @satisfies {Required<ActionTable>} */ ({
  ...databaseActions,
  ...ticketActions,
  ...scheduleActions,
  ...compositionActions,
  ...guildDataActions,
  ...moduleActions,
  ...guildTransferActions,
  ...workflowActions,
  ...discordActions,
});
