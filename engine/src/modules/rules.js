// The rules panel: published from the stored settings, its buttons give and take the roles that the
// stored settings name at the time of the click. Only the newest panel of a server is honoured.

import { rolesToAdd, rolesToRemove, rulesButtonsOf } from '@vorlane/model';
import { buttonRows, colourOf } from '../discord/adapters/components.js';
import { publishPanel } from '../discord/panels.js';
import { assignableRole, changeRoles } from '../discord/roles.js';
import { refuse } from '../protocol/reply.js';
import { modulesInForce } from '../actions/modules.js';

const PANEL = 'rules';
export const RULES_PREFIX = 'vorlane:rules:';
export const PANEL_REPLACED =
  'Ce panneau de règlement a été remplacé ou désactivé. Utilisez le panneau le plus récent.';

export async function publishRules(engine, { guildId }) {
  const rules = modulesInForce(engine, guildId).rules;
  if (!rules.enabled) refuse('Activez le règlement avant de le publier.');
  if (!rules.channelId) refuse('Choisissez le salon du règlement.');
  const channel = await publishPanel(engine, guildId, PANEL, {
    channelId: rules.channelId,
    unknownChannel: 'Salon du règlement introuvable sur ce serveur.',
    messageOf: (panelId) => ({
      embeds: [{ title: rules.title, description: rules.description, color: colourOf(rules.color) }],
      components: buttonRows(
        rules.buttonsEnabled ? rulesButtonsOf(rules).map((button) => buttonOf(panelId, button)) : [],
      ),
    }),
  });
  engine.log.info(`Règlement publié dans #${channel.name} sur ${channel.guild.name}.`);
}

function buttonOf(panelId, button) {
  return { customId: `${RULES_PREFIX}${panelId}:${button.id}`, label: button.label, style: button.style };
}

export async function answerRulesButton(engine, interaction) {
  const { runtime, discord } = engine;
  const [panelId, buttonId] = interaction.customId.slice(RULES_PREFIX.length).split(':');
  const rules = modulesInForce(engine, interaction.guildId).rules;
  if (
    !rules.enabled ||
    !rules.buttonsEnabled ||
    !discord.panels.isCurrent(runtime.applicationId, interaction.guildId, PANEL, panelId)
  ) {
    refuse(PANEL_REPLACED);
  }
  const button = rulesButtonsOf(rules).find((candidate) => candidate.id === buttonId);
  if (!button) refuse('Ce bouton n’est plus proposé. Demandez à l’équipe de republier le règlement.');
  const give = (button.roleIds ?? rolesToAdd(rules)).map((id) => assignableRole(interaction.guild, id));
  const take = (button.removeRoleIds ?? rolesToRemove(rules)).map((id) => assignableRole(interaction.guild, id));
  await interaction.deferReply({ flags: 64 });
  await changeRoles(interaction.member, { give, take }, 'Règlement');
  await interaction.editReply({
    content: give.length + take.length > 0 ? 'Vos rôles ont été mis à jour.' : 'Merci, c’est noté.',
  });
}
