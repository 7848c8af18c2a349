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
 * A table of relayed actions: each takes the engine and the request checked against its shape.
 * @typedef {Record<string, (engine: import('../features.js').Engine, request: any) => unknown>} ActionTable
 */

/** @type {ActionTable} */
export const actionHandlers = {
  ...databaseActions,
  ...ticketActions,
  ...scheduleActions,
  ...compositionActions,
  ...guildDataActions,
  ...moduleActions,
  ...guildTransferActions,
  ...workflowActions,
  ...discordActions,
};
