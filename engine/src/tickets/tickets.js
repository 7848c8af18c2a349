// Tickets on Discord: a private channel per ticket that only its owner, the support roles and the bot
// see (administrators keep their rights); closing takes away the owner's right to write and keeps the
// channel and its messages; only the support reopens.

import { buttonRows } from '../discord/adapters/components.js';
import { describeDiscordFailure } from '../discord/failures.js';
import { PERMISSIONS, holdsPermission } from '../discord/permissions.js';
import { refuse } from '../protocol/reply.js';

export const TICKET_PREFIX = 'vorlane:ticket:';
const TICKETS_DISABLED = 'Les tickets sont désactivés sur ce serveur.';
const MEMBER_RIGHTS =
  PERMISSIONS.ViewChannel | PERMISSIONS.SendMessages | PERMISSIONS.ReadMessageHistory | PERMISSIONS.AttachFiles;
const MEMBER_OVERWRITE = 1;
const BOT_RIGHTS = MEMBER_RIGHTS | PERMISSIONS.ManageChannels | PERMISSIONS.ManageRoles;

export class Tickets {
  #engine;
  /** The change under way of each ticket being changed, by ticket id. */
  #changing = new Map();

  constructor(engine, ledger) {
    this.#engine = engine;
    this.store = ledger;
  }

  get #app() {
    return this.#engine.runtime.applicationId;
  }

  /** The server's saved ticket settings, or nothing. */
  saved(guildId) {
    return this.#engine.ticketSettings.get(this.#app, guildId);
  }

  settings(guildId) {
    const config = this.saved(guildId);
    if (!config?.enabled) refuse(TICKETS_DISABLED);
    return config;
  }

  async open(guild, member) {
    const config = this.settings(guild.id);
    this.closeGone(guild);
    const id = this.store.reserve(this.#app, guild.id, member.id, config.maxOpenPerMember);
    if (!id)
      refuse(
        `Vous avez déjà ${config.maxOpenPerMember} ticket(s) ouvert(s) : fermez-en un avant d’en ouvrir un autre.`,
      );
    let channel;
    try {
      channel = await guild.channels.create({
        name: `ticket-${channelSlug(member.user.username)}`,
        type: 0,
        parent: config.categoryId || undefined,
        permissionOverwrites: [
          { id: guild.id, deny: PERMISSIONS.ViewChannel },
          { id: member.id, allow: MEMBER_RIGHTS },
          ...config.supportRoleIds.map((roleId) => ({ id: roleId, allow: MEMBER_RIGHTS })),
          { id: guild.client.user.id, allow: BOT_RIGHTS },
        ],
        reason: 'Ticket',
      });
    } catch (error) {
      this.store.drop(this.#app, guild.id, id);
      refuse(describeDiscordFailure(error));
    }
    this.store.opened(this.#app, guild.id, id, channel.id);
    this.#engine.log.info(`Ticket ouvert par ${member.user.username} sur ${guild.name}.`);
    await this.#post(
      channel,
      `<@${member.id}> ${config.welcome}`,
      { id, label: 'Fermer le ticket', action: 'close', style: 'danger' },
      [member.id],
    );
    return { id, channelId: channel.id };
  }

  /**
   * Closes or reopens a ticket; `actor` is the member who asked, or null for the desktop program. A
   * ticket changes one request at a time: a second request waits for the first, then finds the state
   * that the first left (or the one it kept, when Discord refused it).
   */
  async change(guild, id, operation, actor) {
    return this.#oneAtATime(id, async () => {
      const ticket = this.store.byId(this.#app, guild.id, id);
      if (!ticket) refuse('Ticket introuvable.');
      await this.#change(guild, ticket, operation, actor);
    });
  }

  async #change(guild, ticket, operation, actor) {
    if (ticket.status === 'creating') refuse('Ce ticket est encore en cours de création.');
    if (operation === 'close' && ticket.status === 'closed') refuse('Ce ticket est déjà fermé.');
    if (operation === 'reopen' && ticket.status === 'open') refuse('Ce ticket est déjà ouvert.');
    if (actor) this.#checkActor(guild, ticket, operation, actor);
    const channel = guild.channels.cache.get(ticket.channelId);
    if (!channel) {
      if (operation === 'reopen') refuse('Le salon de ce ticket n’existe plus.');
    } else {
      try {
        await channel.permissionOverwrites.edit(
          ticket.ownerId,
          { SendMessages: operation === 'reopen' },
          { type: MEMBER_OVERWRITE, reason: 'Ticket' },
        );
      } catch (error) {
        refuse(describeDiscordFailure(error));
      }
    }
    this.store.setStatus(this.#app, guild.id, ticket.id, operation === 'close' ? 'closed' : 'open');
    const by = actor ? ` par <@${actor.id}>` : '';
    this.#engine.log.info(`Ticket ${operation === 'close' ? 'fermé' : 'réouvert'} sur ${guild.name}.`);
    if (channel) {
      const text =
        operation === 'close' ? `Ticket fermé${by}. Seule l’équipe support peut le réouvrir.` : `Ticket réouvert${by}.`;
      const button =
        operation === 'close'
          ? { id: ticket.id, label: 'Réouvrir le ticket', action: 'reopen', style: 'secondary' }
          : { id: ticket.id, label: 'Fermer le ticket', action: 'close', style: 'danger' };
      await this.#post(channel, text, button, []);
    }
  }

  async #oneAtATime(id, work) {
    while (this.#changing.has(id)) await this.#changing.get(id);
    const running = work().finally(() => this.#changing.delete(id));
    this.#changing.set(
      id,
      running.catch(() => undefined),
    );
    return running;
  }

  async closeByChannel(guild, channelId, actor) {
    const ticket = this.store.byChannel(this.#app, guild.id, channelId);
    if (!ticket) refuse('Ce salon n’est pas un ticket.');
    await this.change(guild, ticket.id, 'close', actor);
  }

  /**
   * Closes the open tickets of a server whose channel is gone from Discord, deleted while the bot
   * watched or while it was away: the server's channels are those Discord gave the bot when it
   * connected, kept up to date since. Nothing is known of a server that is not available.
   */
  closeGone(guild) {
    if (!guild.available) return;
    for (const ticket of this.store.openIn(this.#app, guild.id)) {
      if (guild.channels.cache.has(ticket.channelId)) continue;
      if (this.store.closeIfOpen(this.#app, guild.id, ticket.id))
        this.#engine.log.info(`Ticket fermé sur ${guild.name} : son salon a été supprimé.`);
    }
  }

  #checkActor(guild, ticket, operation, actor) {
    const config = this.saved(guild.id);
    const support =
      holdsPermission(BigInt(actor.permissions?.bitfield ?? 0n), PERMISSIONS.Administrator) ||
      (config?.supportRoleIds ?? []).some((roleId) => actor.roles.cache.has(roleId));
    if (support) return;
    if (operation === 'reopen') refuse('Seule l’équipe support peut réouvrir un ticket.');
    if (actor.id !== ticket.ownerId) refuse('Seuls le propriétaire du ticket et l’équipe support peuvent le fermer.');
  }

  async #post(channel, content, button, mentioned) {
    try {
      await channel.send({
        content,
        components: buttonRows([
          { customId: `${TICKET_PREFIX}${button.action}:${button.id}`, label: button.label, style: button.style },
        ]),
        allowedMentions: { parse: [], users: mentioned },
      });
    } catch (error) {
      this.#engine.log.warn(`Message du ticket impossible : ${describeDiscordFailure(error)}`);
    }
  }
}

function channelSlug(name) {
  const slug = name
    .toLowerCase()
    .normalize('NFD')
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  return (slug || 'membre').slice(0, 80);
}
