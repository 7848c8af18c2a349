// The ticket panel and the ticket buttons: the relayed actions `publishTicketPanel` and `changeTicket`,
// and the answers to the panel's and tickets' buttons on Discord.

import { buttonRows } from '../discord/adapters/components.js';
import { guildOf } from '../discord/commands/publication.js';
import { publishPanel } from '../discord/panels.js';
import { refuse } from '../protocol/reply.js';
import { TICKET_PREFIX } from './tickets.js';

const PANEL = 'tickets';
const EPHEMERAL = 64;
export const OLD_TICKET_PANEL = 'Ce panneau de tickets a été remplacé. Utilisez le panneau le plus récent.';

export async function publishTicketPanel(engine, { guildId }) {
  const config = engine.discord.tickets.saved(guildId);
  if (!config) refuse('Enregistrez les réglages des tickets avant de publier le panneau.');
  if (!config.enabled) refuse('Activez les tickets avant de publier le panneau.');
  if (!config.panelChannelId) refuse('Choisissez le salon du panneau de tickets.');
  const channel = await publishPanel(engine, guildId, PANEL, {
    channelId: config.panelChannelId,
    unknownChannel: 'Salon du panneau introuvable sur ce serveur.',
    messageOf: (panelId) => ({
      embeds: [{ title: config.title, description: config.text, color: 0x823be5 }],
      components: buttonRows([
        { customId: `${TICKET_PREFIX}open:${panelId}`, label: config.buttonLabel, style: 'primary' },
      ]),
    }),
  });
  engine.log.info(`Panneau de tickets publié dans #${channel.name} sur ${channel.guild.name}.`);
}

export async function changeTicket(engine, { guildId, id, operation }) {
  await engine.discord.tickets.change(guildOf(engine.runtime, guildId), id, operation, null);
}

export async function answerTicketButton(engine, interaction) {
  const { runtime, discord } = engine;
  const [action, key] = interaction.customId.slice(TICKET_PREFIX.length).split(':');
  if (action === 'open') {
    discord.tickets.settings(interaction.guildId);
    if (!discord.panels.isCurrent(runtime.applicationId, interaction.guildId, PANEL, key)) refuse(OLD_TICKET_PANEL);
    await interaction.deferReply({ flags: EPHEMERAL });
    const ticket = await discord.tickets.open(interaction.guild, interaction.member);
    await interaction.editReply({ content: `Votre ticket est ouvert : <#${ticket.channelId}>` });
    return;
  }
  const ticket = discord.tickets.store.byId(runtime.applicationId, interaction.guildId, key);
  if (!ticket || (action !== 'close' && action !== 'reopen')) refuse('Ticket introuvable.');
  await interaction.deferReply({ flags: EPHEMERAL });
  await discord.tickets.change(interaction.guild, ticket.id, action, interaction.member);
  await interaction.editReply({ content: action === 'close' ? 'Ticket fermé.' : 'Ticket réouvert.' });
}
