// /vorlane-mod: warn, warnings, unwarn, timeout, untimeout, kick, ban and purge. Every action checks the
// moderator's Discord permission and the role hierarchy of the moderator and of the bot; sanctions are
// written to the moderation log channel when one is chosen.

import { DISCORD_TEXT_LIMITS } from '@vorlane/model';
import { SILENT_MENTIONS } from '../discord/adapters/replies.js';
import { GUILD_CONTEXT } from '../discord/commands/command-body.js';
import { guildOf } from '../discord/commands/publication.js';
import { describeDiscordFailure } from '../discord/failures.js';
import { PERMISSIONS, holdsPermission } from '../discord/permissions.js';
import { refuse } from '../protocol/reply.js';
import { modulesInForce } from '../actions/modules.js';

export const MODERATION_COMMAND = 'vorlane-mod';
const EPHEMERAL = 64;
const PURGE_AGE_LIMIT_MS = 14 * 24 * 3600 * 1000;
const MAX_TIMEOUT_MINUTES = 40320;

const member = (description) => ({ type: 6, name: 'membre', description, required: true });
const reason = (required) => ({
  type: 3,
  name: 'raison',
  description: 'Raison de la sanction',
  required,
  max_length: 500,
});
const subcommand = (name, description, options) => ({ type: 1, name, description, options });

export const MODERATION_COMMAND_BODY = {
  type: 1,
  name: MODERATION_COMMAND,
  description: 'Outils de modération Vorlane',
  default_member_permissions: String(PERMISSIONS.ModerateMembers),
  contexts: [GUILD_CONTEXT],
  options: [
    subcommand('warn', 'Avertir un membre', [member('Membre à avertir'), reason(true)]),
    subcommand('warnings', 'Voir les avertissements d’un membre', [member('Membre concerné')]),
    subcommand('unwarn', 'Retirer un avertissement', [
      member('Membre concerné'),
      { type: 4, name: 'numero', description: 'Numéro de l’avertissement', required: true, min_value: 1 },
    ]),
    subcommand('timeout', 'Exclure temporairement un membre', [
      member('Membre à exclure'),
      {
        type: 4,
        name: 'minutes',
        description: 'Durée en minutes',
        required: true,
        min_value: 1,
        max_value: MAX_TIMEOUT_MINUTES,
      },
      reason(false),
    ]),
    subcommand('untimeout', 'Lever une exclusion temporaire', [member('Membre concerné')]),
    subcommand('kick', 'Expulser un membre', [member('Membre à expulser'), reason(false)]),
    subcommand('ban', 'Bannir un membre', [member('Membre à bannir'), reason(false)]),
    subcommand('purge', 'Supprimer des messages récents du salon', [
      {
        type: 4,
        name: 'nombre',
        description: 'Nombre de messages (1 à 100)',
        required: true,
        min_value: 1,
        max_value: 100,
      },
    ]),
  ],
};

export async function publishModeration(engine, { guildId }) {
  const { runtime, log } = engine;
  if (!modulesInForce(engine, guildId).moderation.enabled)
    refuse('Activez la modération avant de publier /vorlane-mod.');
  const guild = guildOf(runtime, guildId);
  try {
    await guild.client.application.commands.create(MODERATION_COMMAND_BODY, guildId);
  } catch (error) {
    refuse(describeDiscordFailure(error));
  }
  log.info(`Commande /vorlane-mod publiée sur ${guild.name}.`);
}

const ACTIONS = {
  warn: { permission: PERMISSIONS.ModerateMembers, botAbove: false, run: warn },
  warnings: { permission: PERMISSIONS.ModerateMembers, run: listWarnings },
  unwarn: { permission: PERMISSIONS.ModerateMembers, run: unwarn },
  timeout: { permission: PERMISSIONS.ModerateMembers, botAbove: true, run: timeout },
  untimeout: { permission: PERMISSIONS.ModerateMembers, botAbove: true, run: untimeout },
  kick: { permission: PERMISSIONS.KickMembers, botAbove: true, run: kick },
  ban: { permission: PERMISSIONS.BanMembers, botAbove: true, run: ban },
  purge: { permission: PERMISSIONS.ManageMessages, run: purge },
};

export async function answerModeration(engine, interaction) {
  const settings = modulesInForce(engine, interaction.guildId).moderation;
  if (!settings.enabled) refuse('La modération est désactivée sur ce serveur.');
  const action = ACTIONS[interaction.options.getSubcommand(false)];
  if (!action) refuse('Action de modération inconnue.');
  if (!holdsPermission(interaction.memberPermissions?.bitfield ?? 0n, action.permission)) {
    refuse('Vous n’avez pas la permission Discord requise pour cette action.');
  }
  await interaction.deferReply({ flags: EPHEMERAL });
  const outcome = await action.run({ engine, interaction, action });
  await interaction.editReply({ content: outcome.reply, allowedMentions: SILENT_MENTIONS });
  if (outcome.log && settings.logChannelId) await writeLog(engine, interaction, settings.logChannelId, outcome.log);
}

/** The targeted member, once the moderator and the bot are both allowed to act on them. */
function target(interaction, { botAbove }) {
  const guild = interaction.guild;
  const chosen = interaction.options.getMember('membre');
  if (!chosen) refuse('Membre introuvable sur ce serveur.');
  if (chosen.id === interaction.user.id) refuse('Vous ne pouvez pas vous sanctionner vous-même.');
  if (chosen.id === guild.ownerId) refuse('Le propriétaire du serveur ne peut pas être sanctionné.');
  if (chosen.id === interaction.client.user.id) refuse('Le bot ne peut pas se sanctionner lui-même.');
  if (
    interaction.user.id !== guild.ownerId &&
    chosen.roles.highest.position >= interaction.member.roles.highest.position
  ) {
    refuse('Ce membre a un rôle égal ou supérieur au vôtre.');
  }
  if (botAbove && chosen.roles.highest.position >= (guild.members.me?.roles.highest.position ?? 0)) {
    refuse('Ce membre a un rôle égal ou supérieur à celui du bot.');
  }
  return chosen;
}

function reasonOf(interaction) {
  return interaction.options.getString('raison') ?? 'Aucune raison indiquée';
}

async function warn({ engine, interaction, action }) {
  const chosen = target(interaction, action);
  const why = reasonOf(interaction);
  const id = engine.discord.warnings.add(engine.runtime.applicationId, interaction.guildId, {
    memberId: chosen.id,
    moderatorId: interaction.user.id,
    reason: why,
  });
  return {
    reply: `Avertissement n°${id} donné à <@${chosen.id}>.`,
    log: `⚠️ <@${chosen.id}> averti (n°${id}) : ${why}`,
  };
}

async function listWarnings({ engine, interaction }) {
  const chosen = interaction.options.getUser('membre');
  const warnings = engine.discord.warnings.list(engine.runtime.applicationId, interaction.guildId, chosen.id);
  if (warnings.length === 0) return { reply: `Aucun avertissement pour <@${chosen.id}>.` };
  return { reply: warningList(`Avertissements de <@${chosen.id}> :`, warnings) };
}

/** The most recent warnings that fit in one Discord message, oldest first, and how many more there are. */
function warningList(heading, warnings) {
  const lines = warnings.map((w) => `n°${w.id} · ${w.createdAt.slice(0, 10)} · ${w.reason}`);
  const olderNote = (count) => `… et ${count} avertissement(s) plus ancien(s).`;
  const room = DISCORD_TEXT_LIMITS.content - heading.length - olderNote(warnings.length).length - 2;
  let shown = 0;
  let used = 0;
  while (shown < lines.length && used + lines[lines.length - 1 - shown].length + 1 <= room) {
    used += lines[lines.length - 1 - shown].length + 1;
    shown += 1;
  }
  const older = lines.length - shown;
  return [heading, ...(older > 0 ? [olderNote(older)] : []), ...lines.slice(older)].join('\n');
}

async function unwarn({ engine, interaction }) {
  const chosen = interaction.options.getUser('membre');
  const id = interaction.options.getInteger('numero');
  if (!engine.discord.warnings.remove(engine.runtime.applicationId, interaction.guildId, chosen.id, id)) {
    refuse('Avertissement introuvable pour ce membre.');
  }
  return { reply: `Avertissement n°${id} retiré.`, log: `↩️ Avertissement n°${id} de <@${chosen.id}> retiré.` };
}

async function timeout({ interaction, action }) {
  const chosen = target(interaction, action);
  const minutes = interaction.options.getInteger('minutes');
  const why = reasonOf(interaction);
  await chosen.timeout(minutes * 60_000, why);
  return {
    reply: `<@${chosen.id}> est exclu pour ${minutes} min.`,
    log: `⏳ <@${chosen.id}> exclu ${minutes} min : ${why}`,
  };
}

async function untimeout({ interaction, action }) {
  const chosen = target(interaction, action);
  await chosen.timeout(null);
  return { reply: `Exclusion de <@${chosen.id}> levée.`, log: `✅ Exclusion de <@${chosen.id}> levée.` };
}

async function kick({ interaction, action }) {
  const chosen = target(interaction, action);
  const why = reasonOf(interaction);
  await chosen.kick(why);
  return { reply: `<@${chosen.id}> a été expulsé.`, log: `👢 <@${chosen.id}> expulsé : ${why}` };
}

async function ban({ interaction, action }) {
  const chosen = target(interaction, action);
  const why = reasonOf(interaction);
  await chosen.ban({ reason: why });
  return { reply: `<@${chosen.id}> a été banni.`, log: `🔨 <@${chosen.id}> banni : ${why}` };
}

/** Deletes recent messages of the channel; pinned ones and those older than 14 days stay. */
async function purge({ interaction }) {
  const count = interaction.options.getInteger('nombre');
  const channel = interaction.channel;
  if (!channel?.messages) refuse('Ce salon ne permet pas la purge.');
  const limit = Date.now() - PURGE_AGE_LIMIT_MS;
  const recent = await channel.messages.fetch({ limit: 100 });
  const chosen = [...recent.values()].filter((m) => !m.pinned && m.createdTimestamp > limit).slice(0, count);
  if (chosen.length > 0)
    await channel.bulkDelete(
      chosen.map((m) => m.id),
      true,
    );
  return {
    reply: `${chosen.length} message(s) supprimé(s).`,
    log: `🧹 ${chosen.length} message(s) supprimé(s) dans <#${channel.id}>.`,
  };
}

async function writeLog(engine, interaction, channelId, text) {
  const channel = interaction.guild.channels.cache.get(channelId);
  try {
    if (!channel?.isTextBased?.()) throw new Error('Salon des logs introuvable.');
    await channel.send({ content: `${text} · par <@${interaction.user.id}>`, allowedMentions: SILENT_MENTIONS });
  } catch (error) {
    engine.log.failure(
      'warn',
      `Journal de modération impossible : ${error instanceof Error && !(/** @type {{ status?: number }} */ (error).status) ? error.message : describeDiscordFailure(error)}`,
      error,
    );
  }
}
