// Every interaction of the bot's members goes through here: slash commands, then the components and
// forms of runs, rules panels and tickets. Whatever fails, the member gets a French answer and the
// failure a log line; nothing escapes to the process.

import { answerWorkflowCommand, refuseInteraction } from '../commands/runner.js';
import { describeDiscordFailure } from '../failures.js';
import { MODERATION_COMMAND, answerModeration } from '../../modules/moderation.js';
import { RULES_PREFIX, answerRulesButton } from '../../modules/rules.js';
import { answerTicketButton } from '../../tickets/panel.js';
import { TICKET_PREFIX } from '../../tickets/tickets.js';
import { Refusal } from '../../protocol/reply.js';

const RUN_PREFIX = 'vorlane:run:';
// Answered by the runtime itself.
const CORE_COMMANDS = new Set(['ping']);

export async function routeInteraction(engine, interaction) {
  try {
    if (interaction.isChatInputCommand()) {
      if (CORE_COMMANDS.has(interaction.commandName)) return;
      if (interaction.commandName === MODERATION_COMMAND) await answerModeration(engine, interaction);
      else await answerWorkflowCommand(engine, interaction);
      return;
    }
    if (!interaction.isMessageComponent() && !interaction.isModalSubmit()) return;
    const id = interaction.customId;
    if (id.startsWith(RUN_PREFIX)) {
      const refusal = engine.discord.answers.deliver(interaction);
      if (refusal) await refuseInteraction(interaction, refusal);
    } else if (id.startsWith(RULES_PREFIX)) {
      await answerRulesButton(engine, interaction);
    } else if (id.startsWith(TICKET_PREFIX)) {
      await answerTicketButton(engine, interaction);
    }
  } catch (error) {
    const message = describeDiscordFailure(error);
    if (!(error instanceof Refusal)) engine.log.error(`Interaction Discord : ${message}`);
    if (interaction.isRepliable()) await refuseInteraction(interaction, message).catch(() => {});
  }
}
