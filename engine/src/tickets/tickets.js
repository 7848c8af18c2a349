// Tickets on Discord: a private channel per ticket that only its owner, the support roles and the bot
// see (administrators keep their rights), opened by a welcome that carries its close button; closing
// takes away the owner's right to write and keeps the channel and its messages; only the support
// reopens.

import { defaultTicketConfig } from '@vorlane/model';
import { buttonRows } from '../discord/adapters/components.js';
import { describeDiscordFailure } from '../discord/failures.js';
import { PERMISSIONS, holdsPermission } from '../discord/permissions.js';
import { refuse } from '../protocol/reply.js';
import { keepOutcome } from '../runtime/bot-session.js';
import { BotStopped } from '../runtime/rest-gate.js';

export const TICKET_PREFIX = 'vorlane:ticket:';
const TICKETS_DISABLED = 'Les tickets sont désactivés sur ce serveur.';
const MEMBER_RIGHTS =
  PERMISSIONS.ViewChannel | PERMISSIONS.SendMessages | PERMISSIONS.ReadMessageHistory | PERMISSIONS.AttachFiles;
const MEMBER_OVERWRITE = 1;
const BOT_RIGHTS = MEMBER_RIGHTS | PERMISSIONS.ManageChannels | PERMISSIONS.ManageRoles;
/** The notice of a change, by the ticket's status after it: its text (given who asked), and the button that undoes it. */
const NOTICES = {
  closed: {
    text: (by) => `Ticket fermé${by}. Seule l’équipe support peut le réouvrir.`,
    button: { label: 'Réouvrir le ticket', action: 'reopen', style: 'secondary' },
  },
  open: {
    text: (by) => `Ticket réouvert${by}.`,
    button: { label: 'Fermer le ticket', action: 'close', style: 'danger' },
  },
};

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
    const app = this.#app;
    const config = this.settings(guild.id);
    const id = this.store.reserve(app, guild.id, member.id, config.maxOpenPerMember);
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
      // No channel, whether Discord refused it or the bot stopped before asking: no ticket either.
      keepOutcome(() => this.store.drop(app, guild.id, id));
      refuse(describeDiscordFailure(error));
    }
    // The channel is on Discord: the ticket keeps it, even when the bot stopped meanwhile.
    keepOutcome(() => this.store.channelMade(app, guild.id, id, channel.id));
    this.#engine.log.info(`Ticket ouvert par ${member.user.username} sur ${guild.name}.`);
    const ticket = { id, channelId: channel.id, ownerId: member.id };
    await this.#oneAtATime(id, () => this.#welcome(app, guild, channel, ticket, config.welcome));
    return { id, channelId: channel.id };
  }

  /**
   * Posts the ticket's first message, with its close button, and opens the ticket. A bot stopped
   * meanwhile cannot: the ticket waits for the bot running now, or for the next one once connected.
   */
  async #welcome(app, guild, channel, ticket, welcome) {
    const failure = await this.#post(
      channel,
      `<@${ticket.ownerId}> ${welcome}`,
      { id: ticket.id, label: 'Fermer le ticket', action: 'close', style: 'danger' },
      [ticket.ownerId],
    );
    if (failure instanceof BotStopped) {
      this.#leaveToRunningBot(guild.id);
      return;
    }
    keepOutcome(() => this.store.opened(app, guild.id, ticket.id));
  }

  /**
   * Hands the messages that a stopped bot left to the bot connected now, if any; not awaited: that bot
   * takes each ticket once the change of it under way is over.
   */
  #leaveToRunningBot(guildId) {
    const { session, client } = this.#engine.runtime;
    const guild = client?.isReady() ? client.guilds.cache.get(guildId) : undefined;
    if (!session || !guild) return;
    session
      .run(() => this.postAwaitedMessages(guild))
      .catch((error) => this.#engine.log.failure('error', `Tickets : ${describeDiscordFailure(error)}`, error));
  }

  /**
   * Posts the messages of the server's tickets that a stopped bot could not post: the welcome of those
   * whose channel came meanwhile, with the server's settings now in force, and the notice of those
   * closed or reopened meanwhile.
   */
  async postAwaitedMessages(guild) {
    const app = this.#app;
    for (const { id } of this.store.awaitingNotice(app, guild.id)) await this.#noticeAwaited(app, guild, id);
    for (const { id } of this.store.awaitingWelcome(app, guild.id)) await this.#welcomeAwaited(app, guild, id);
  }

  /** A channel that the bot learns of: the ticket that waits there for its welcome gets it. */
  async channelCreated(channel) {
    const app = this.#app;
    const ticket = this.store.byChannel(app, channel.guild.id, channel.id);
    if (ticket?.status === 'creating') await this.#welcomeAwaited(app, channel.guild, ticket.id);
  }

  /** The welcome of a ticket that waits for it, once its channel is known to the bot. */
  async #welcomeAwaited(app, guild, id) {
    await this.#oneAtATime(id, async () => {
      const ticket = this.store.byId(app, guild.id, id);
      const channel = guild.channels.cache.get(ticket?.channelId);
      if (ticket?.status !== 'creating' || !channel) return;
      const welcome = this.saved(guild.id)?.welcome ?? defaultTicketConfig.welcome;
      await this.#welcome(app, guild, channel, ticket, welcome);
    });
  }

  /**
   * Closes or reopens a ticket; `actor` is the member who asked, or null for the desktop program. A
   * ticket changes one request at a time: a second request waits for the first, then finds the state
   * that the first left (or the one it kept, when Discord refused it).
   */
  async change(guild, id, operation, actor) {
    const app = this.#app;
    return this.#oneAtATime(id, async () => {
      const ticket = this.store.byId(app, guild.id, id);
      if (!ticket) refuse('Ticket introuvable.');
      await this.#change(app, guild, ticket, operation, actor);
    });
  }

  async #change(app, guild, ticket, operation, actor) {
    if (ticket.status === 'creating') refuse('Ce ticket est encore en cours de création.');
    if (operation === 'close' && ticket.status === 'closed') refuse('Ce ticket est déjà fermé.');
    if (operation === 'reopen' && ticket.status === 'open') refuse('Ce ticket est déjà ouvert.');
    if (actor) this.#checkActor(guild, ticket, operation, actor);
    const channel = guild.channels.cache.get(ticket.channelId);
    const status = operation === 'close' ? 'closed' : 'open';
    if (!channel) {
      if (operation === 'reopen') refuse('Le salon de ce ticket n’existe plus.');
      this.store.setStatus(app, guild.id, ticket.id, status);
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
      // Discord changed the owner's rights: the ticket says so, and awaits its notice, even when the
      // bot stopped meanwhile.
      keepOutcome(() => this.store.changed(app, guild.id, ticket.id, status, actor?.id ?? ''));
    }
    this.#engine.log.info(`Ticket ${operation === 'close' ? 'fermé' : 'réouvert'} sur ${guild.name}.`);
    if (channel) await this.#notice(app, guild, channel, { ...ticket, status, notice: { by: actor?.id ?? '' } });
  }

  /**
   * Posts the notice of the ticket's change, with the button that undoes it. A bot stopped meanwhile
   * cannot: the notice waits for the bot running now, or for the next one once connected.
   */
  async #notice(app, guild, channel, ticket) {
    const { text, button } = NOTICES[ticket.status];
    const failure = await this.#post(channel, text(ticket.notice.by ? ` par <@${ticket.notice.by}>` : ''), {
      id: ticket.id,
      ...button,
    });
    if (failure instanceof BotStopped) {
      this.#leaveToRunningBot(guild.id);
      return;
    }
    keepOutcome(() => this.store.noticeDone(app, guild.id, ticket.id));
  }

  /** The notice of a ticket's change that a stopped bot could not post; none once its channel is gone. */
  async #noticeAwaited(app, guild, id) {
    await this.#oneAtATime(id, async () => {
      const ticket = this.store.byId(app, guild.id, id);
      if (!ticket?.notice) return;
      const channel = guild.channels.cache.get(ticket.channelId);
      if (channel) await this.#notice(app, guild, channel, ticket);
      else this.store.noticeDone(app, guild.id, id);
    });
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
   * Closes the tickets of a server whose channel is gone from Discord, deleted while the bot was away
   * or the server unavailable: called when Discord gives the bot the server's channels, as they are
   * then (when the bot connects, when the server becomes available again).
   */
  closeGone(guild) {
    const app = this.#app;
    for (const ticket of this.store.withChannelIn(app, guild.id)) {
      if (!guild.channels.cache.has(ticket.channelId)) this.#closeDeleted(app, guild, ticket.id);
    }
  }

  /** Closes the ticket of a channel deleted on Discord while the bot watched. */
  channelDeleted(channel) {
    const app = this.#app;
    const ticket = this.store.byChannel(app, channel.guild.id, channel.id);
    if (ticket) this.#closeDeleted(app, channel.guild, ticket.id);
  }

  #closeDeleted(app, guild, id) {
    if (this.store.closeIfOpen(app, guild.id, id))
      this.#engine.log.info(`Ticket fermé sur ${guild.name} : son salon a été supprimé.`);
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

  /** Posts a message with one button; answers why it could not, once logged, or nothing. */
  async #post(channel, content, button, mentioned = []) {
    try {
      await channel.send({
        content,
        components: buttonRows([
          { customId: `${TICKET_PREFIX}${button.action}:${button.id}`, label: button.label, style: button.style },
        ]),
        allowedMentions: { parse: [], users: mentioned },
      });
      return null;
    } catch (error) {
      this.#engine.log.failure('warn', `Message du ticket impossible : ${describeDiscordFailure(error)}`, error);
      return error;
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
