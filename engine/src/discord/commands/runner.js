// Running a published workflow: from a member's slash command, or from a schedule as a chosen member.
// The published document runs, never the draft, through the shared run semantics with the Discord
// adapter; every interaction is acknowledged at once and always gets an answer.

import { randomBytes } from 'node:crypto';
import { runWorkflow } from '@vorlane/model';
import { discordAdapter } from '../adapters/discord-adapter.js';
import { InteractionReplies } from '../adapters/replies.js';
import { runValues } from '../adapters/values.js';
import { describeDiscordFailure, describeDiscordFailureForLog } from '../failures.js';
import { GENERIC_FAILURE } from '../../protocol/reply.js';
import { TOO_MANY_RUNS, cooldownMessage, triggerRefusal } from './gate.js';

const EPHEMERAL = 64;
export const NOT_PUBLISHED = 'Cette commande n’est plus publiée sur ce serveur.';
export const DISABLED = 'Cette commande est désactivée.';

export function triggerOfDocument(document) {
  return document.nodes.find((node) => node.kind === 'slash').data;
}

export async function answerWorkflowCommand(engine, interaction) {
  const { runtime, discord } = engine;
  const row = discord.workflows.byCommandId(runtime.applicationId, interaction.guildId, interaction.commandId);
  // A published copy damaged on disk (null) never runs.
  const refusal =
    row?.published === null ? GENERIC_FAILURE : !row?.published ? NOT_PUBLISHED : !row.enabled ? DISABLED : null;
  if (refusal) return refuseInteraction(interaction, refusal);

  const document = row.published;
  const trigger = triggerOfDocument(document);
  const member = interaction.member;
  const checks = triggerRefusal(trigger, {
    roleIds: [...member.roles.cache.keys()],
    channelId: interaction.channelId,
    permissions: interaction.memberPermissions?.bitfield ?? 0n,
  });
  if (checks) return refuseInteraction(interaction, checks);
  const slot = discord.runSlots.tryTake();
  if (!slot) return refuseInteraction(interaction, TOO_MANY_RUNS);
  try {
    // Only a run that starts counts for the cooldown.
    const wait = discord.cooldowns.take(`${interaction.guildId}:${row.id}:${member.id}`, trigger.cooldown);
    if (wait > 0) return await refuseInteraction(interaction, cooldownMessage(wait));
    await interaction.deferReply(trigger.ephemeral ? { flags: EPHEMERAL } : {});
    await executeWorkflow(engine, {
      document,
      guild: interaction.guild,
      member,
      channelId: interaction.channelId,
      permissions: interaction.memberPermissions?.bitfield ?? 0n,
      replies: new InteractionReplies(interaction, trigger.ephemeral),
      options: optionValuesOf(interaction.options.data),
    });
  } catch (error) {
    engine.log.failure('error', `/${document.name} : ${describeDiscordFailureForLog(error)}`, error);
  } finally {
    slot.release();
  }
}

/**
 * Runs a document to its end and answers `{ ok }` or `{ ok: false, message }`; a failure is told to
 * the member (when there is one) and logged.
 */
export async function executeWorkflow(engine, { document, guild, member, channelId, permissions, replies, options }) {
  const context = {
    username: member.displayName ?? member.user.username,
    user: `<@${member.id}>`,
    server: guild.name,
    count: String(guild.memberCount ?? 0),
  };
  for (const [name, value] of Object.entries(options)) context[`option:${name}`] = value;
  const run = {
    engine,
    guild,
    member,
    // The roles that conditions read: those the member holds now, then changed by the run's role blocks.
    roles: new Set(member.roles.cache.keys()),
    channelId,
    permissions,
    replies,
    context,
    variables: {},
    values: runValues(engine, { applicationId: engine.runtime.applicationId, guildId: guild.id, memberId: member.id }),
    answers: engine.discord.answers,
    answerTimeoutMs: engine.discord.answerTimeoutMs,
    runId: randomBytes(16).toString('base64url'),
    commandName: document.name,
  };
  try {
    await runWorkflow(document, discordAdapter(run));
    await run.values.flushed();
    await replies.finish();
    engine.log.info(`/${document.name} exécutée pour ${context.username}.`);
    return { ok: true };
  } catch (error) {
    const message = describeDiscordFailure(error);
    engine.log.failure('error', `/${document.name} : ${describeDiscordFailureForLog(error)}`, error);
    await run.values.flushed().catch(() => {});
    await replies.fail(message).catch(() => {});
    return { ok: false, message };
  }
}

function optionValuesOf(data) {
  const values = {};
  for (const option of data) {
    values[option.name] =
      typeof option.value === 'boolean' ? (option.value ? 'oui' : 'non') : String(option.value ?? '');
  }
  return values;
}

export async function refuseInteraction(interaction, text) {
  if (interaction.deferred && !interaction.replied) await interaction.editReply({ content: text });
  else if (interaction.replied) await interaction.followUp({ content: text, flags: EPHEMERAL });
  else await interaction.reply({ content: text, flags: EPHEMERAL });
}
