// The bot's behaviour on Discord: published workflow commands, the server modules, tickets and
// schedules. `installDiscordFeatures` hooks them into an engine; `discordActions` are the relayed
// actions they serve.

import { COOLDOWN_MAX_SECONDS, EXECUTION_BOUNDS } from '@vorlane/model';
import { DataValues } from './adapters/values.js';
import { Cooldowns, RunSlots } from './commands/gate.js';
import { inspectWorkflow, publishWorkflow } from './commands/publication.js';
import { PublishedWorkflows } from './commands/published-workflows.js';
import { applyRequestPolicy } from './failures.js';
import { PendingAnswers } from './interactions/pending-answers.js';
import { routeInteraction } from './interactions/router.js';
import { PanelStore } from './panels.js';
import { ensureDiscordTables } from './tables.js';
import { watchMembers } from '../modules/members.js';
import { publishModeration } from '../modules/moderation.js';
import { publishRules } from '../modules/rules.js';
import { WarningStore } from '../modules/warnings.js';
import { ScheduleRuns } from '../schedules/schedule-runs.js';
import { Scheduler } from '../schedules/scheduler.js';
import { changeTicket, publishTicketPanel } from '../tickets/panel.js';
import { TicketLedger } from '../tickets/ticket-ledger.js';
import { budgetOf } from './budget.js';
import { DurableWrites } from '../storage/durable-writes.js';
import { BotStopped } from '../runtime/rest-gate.js';
import { watchTickets } from '../tickets/ticket-events.js';
import { Tickets } from '../tickets/tickets.js';

/**
 * What the bot's features on Discord keep for an engine: published commands and panels, the running
 * and waiting workflows, tickets and the scheduler.
 * @typedef {object} DiscordFeatures
 * @property {PublishedWorkflows} workflows
 * @property {PanelStore} panels
 * @property {WarningStore} warnings
 * @property {DataValues} dataValues
 * @property {DurableWrites} durableWrites
 * @property {Tickets} tickets
 * @property {PendingAnswers} answers
 * @property {Cooldowns} cooldowns
 * @property {RunSlots} runSlots
 * @property {number} answerTimeoutMs
 * @property {number} budgetMs The Discord budget of each request, in milliseconds.
 * @property {Scheduler} scheduler
 */

/** @satisfies {import('../actions/index.js').ActionTable} */
export const discordActions = {
  publishWorkflow,
  inspectWorkflow,
  publishRules,
  publishModeration,
  publishTicketPanel,
  changeTicket,
};

/**
 * @param {import('../features.js').Engine} engine
 * @param {NodeJS.ProcessEnv} environment
 */
export function installDiscordFeatures(engine, environment = process.env) {
  const { db } = engine;
  ensureDiscordTables(db);
  engine.discord = {
    workflows: new PublishedWorkflows(db),
    panels: new PanelStore(db),
    warnings: new WarningStore(db),
    dataValues: new DataValues(db),
    durableWrites: new DurableWrites(db, engine.databasePath),
    tickets: new Tickets(engine, new TicketLedger(db)),
    answers: new PendingAnswers(),
    cooldowns: new Cooldowns(COOLDOWN_MAX_SECONDS),
    runSlots: new RunSlots(EXECUTION_BOUNDS.maxConcurrentExecutions),
    answerTimeoutMs: answerTimeoutOf(environment),
    budgetMs: budgetOf(environment),
    scheduler: new Scheduler(engine, new ScheduleRuns(db)),
  };
  engine.discord.scheduler.start();
  engine.runtime.events.on('client', (client) => {
    applyRequestPolicy(client);
    client.on('interactionCreate', (interaction) => routeInteraction(engine, interaction));
    watchTickets(engine, client);
    watchMembers(engine, client);
  });
  // A stopped bot's runs end with it, those waiting for a member's answer included: the bot started
  // again has every run slot free.
  engine.runtime.events.on('retired', () => {
    engine.discord.answers.endAll(new BotStopped());
    engine.discord.runSlots.freeAll();
  });
}

// Tests shorten the wait for a member's answer with VORLANE_INTERACTION_TIMEOUT_MS; it can never be
// made longer than the bound.
function answerTimeoutOf(environment) {
  const bound = EXECUTION_BOUNDS.interactionTimeoutMs;
  const asked = Number(environment.VORLANE_INTERACTION_TIMEOUT_MS);
  return Number.isInteger(asked) && asked > 0 ? Math.min(asked, bound) : bound;
}
