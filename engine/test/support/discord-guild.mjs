// The Discord stand-in with the routes and events that the bot's commands, modules, tickets and
// schedules use: command edits, interaction answers and follow-ups, messages, roles, channels,
// members, and a switch that makes a channel answer with a long rate limit.

import { DiscordStandIn, snowflake } from './discord-standin.mjs';
import {
  REFUSALS,
  invalidFormBody,
  isEmptyMessage,
  judgeChannel,
  judgeCommand,
  judgeMessage,
  normalisedChannelName,
} from './discord-rules.mjs';

export const GUILD_ID = '300000000000000001';
export const GENERAL = '300000000000000010';
export const ANNOUNCES = '300000000000000011';
export const CATEGORY = '300000000000000013';
export const MEMBER_ROLE = '300000000000000020';
export const ADMIN_ROLE = '300000000000000022';
/** A second role that the bot may give, beside MEMBER_ROLE. */
export const NEWCOMER_ROLE = '300000000000000023';
export const MEMBER_ID = '400000000000000001';
export const STAFF = '300000000000000014';
// What Discord gives @everyone by default: see channels, send messages, read their history.
const EVERYONE_PERMISSIONS = String((1n << 10n) | (1n << 11n) | (1n << 16n));

const UNKNOWN_COMMAND = { status: 404, body: { message: 'Unknown application command', code: 10063 } };
const BIT = (n) => 1n << BigInt(n);
const ADMINISTRATOR = BIT(3);
const KICK_MEMBERS = BIT(1);
const BAN_MEMBERS = BIT(2);
const MANAGE_CHANNELS = BIT(4);
const MANAGE_MESSAGES = BIT(13);
const MANAGE_ROLES = BIT(28);
const MODERATE_MEMBERS = BIT(40);
const CATEGORY_TYPE = 4;
const BULK_DELETE_MAX_AGE_MS = 14 * 24 * 3600_000;
const DISCORD_EPOCH = 1420070400000n;
const NO_CONTENT = { status: 204 };
const ok = (body, status = 200) => ({ status, body });
const timeOfId = (id) => Number((BigInt(id) >> 22n) + DISCORD_EPOCH);

export class DiscordGuild extends DiscordStandIn {
  channelsMade = [];
  /** Channels whose message route answers 429 with a one-minute wait. */
  rateLimitedChannels = new Set();
  /** Channels whose message route never answers, as a connection cut in the middle of a send. */
  silentChannels = new Set();
  /** Members that GET /guilds/:id/members/:id knows, by id: { username, roles }. */
  knownMembers = new Map();
  /** Members who accept no direct message from the bot. */
  closedDirectMessages = new Set();
  /** Whether the sessions hear of a channel made before the call that made it is answered. */
  channelEventsFirst = false;

  constructor() {
    super();
    this.guild.roles[0].permissions = EVERYONE_PERMISSIONS;
    this.guild.roles.push({ id: NEWCOMER_ROLE, name: 'Arrivant', position: 1, permissions: '0', managed: false });
    // Discord's membership screening is on: members join pending until they accept the rules.
    this.guild.features = ['MEMBER_VERIFICATION_GATE_ENABLED'];
    this.guild.channels.push({
      id: STAFF,
      type: 0,
      name: 'staff',
      position: 4,
      permission_overwrites: [{ id: GUILD_ID, type: 0, allow: '0', deny: String(1n << 10n) }],
    });
  }

  get guild() {
    return this.guilds[0];
  }

  userOf(id = MEMBER_ID, username = 'membre') {
    return { id, username, discriminator: '0', global_name: null, avatar: null };
  }

  memberPayload({
    id = MEMBER_ID,
    username = 'membre',
    roles = [],
    permissions = '0',
    pending = false,
    joinedAt = new Date().toISOString(),
  } = {}) {
    return {
      user: this.userOf(id, username),
      roles,
      permissions,
      joined_at: joinedAt,
      deaf: false,
      mute: false,
      flags: 0,
      pending,
    };
  }

  /** Discord's membership screening lets a pending member in. */
  memberPasses(member = {}) {
    if (member.id) this.knownMembers.set(member.id, { ...this.knownMembers.get(member.id), ...member, pending: false });
    this.dispatch('GUILD_MEMBER_UPDATE', { guild_id: GUILD_ID, ...this.memberPayload({ ...member, pending: false }) });
  }

  #interaction(type, data, { member = {}, channelId = GENERAL, message } = {}) {
    const id = snowflake();
    const payload = {
      id,
      application_id: this.applicationId,
      type,
      token: `interaction-${id}`,
      version: 1,
      guild_id: GUILD_ID,
      channel_id: channelId,
      channel: { id: channelId, type: 0, guild_id: GUILD_ID, name: 'general' },
      data,
      member: this.memberPayload(member),
      app_permissions: String(this.botPermissions()),
      locale: 'fr',
      guild_locale: 'fr',
      entitlements: [],
      authorizing_integration_owners: { 0: GUILD_ID },
      context: 0,
    };
    if (message) payload.message = message;
    return this.sendInteraction(payload);
  }

  /** A member runs a slash command; `options` are raw option objects. */
  slash(name, { options = [], members = [], ...rest } = {}) {
    const command = [...this.commands.values()].find((c) => c.name === name && c.guild_id === GUILD_ID);
    const data = { id: command?.id ?? snowflake(), name, type: 1, guild_id: GUILD_ID, options };
    if (members.length > 0) {
      const payloads = members.map((member) => this.memberPayload(member));
      data.resolved = {
        users: Object.fromEntries(payloads.map((p) => [p.user.id, p.user])),
        members: Object.fromEntries(payloads.map(({ user, ...member }) => [user.id, member])),
      };
    }
    return this.#interaction(2, data, rest);
  }

  /** A member clicks a button (no `values`) or picks in a menu. */
  click(customId, { values, ...rest } = {}) {
    const data = values
      ? { custom_id: customId, component_type: 3, values }
      : { custom_id: customId, component_type: 2 };
    return this.#interaction(3, data, { ...rest, message: this.#messageWith(customId) });
  }

  submit(customId, answers, rest = {}) {
    const components = Object.entries(answers).map(([key, value]) => ({
      type: 1,
      components: [{ type: 4, custom_id: key, value }],
    }));
    return this.#interaction(5, { custom_id: customId, components }, { ...rest, message: this.#messageWith(customId) });
  }

  /** Custom ids of the components of every message sent so far. */
  customIds() {
    return this.messages.flatMap((m) => (m.components ?? []).flatMap((row) => row.components.map((c) => c.custom_id)));
  }

  memberJoins(member = {}) {
    if (member.id) this.knownMembers.set(member.id, member);
    this.dispatch('GUILD_MEMBER_ADD', { guild_id: GUILD_ID, ...this.memberPayload(member) });
  }

  memberLeaves(member = {}) {
    if (member.id) this.knownMembers.delete(member.id);
    this.dispatch('GUILD_MEMBER_REMOVE', { guild_id: GUILD_ID, user: this.userOf(member.id, member.username) });
  }

  #messageWith(customId) {
    const message =
      [...this.messages].reverse().find((m) => JSON.stringify(m.components ?? []).includes(`"${customId}`)) ??
      this.messages.at(-1);
    return message ?? this.storeMessage(GENERAL, { content: '' }, { record: false });
  }

  /** A message posted by someone else, `ageMs` ago. */
  postedBefore(channelId, content, { ageMs = 0, pinned = false } = {}) {
    const message = this.storeMessage(channelId, { content }, { author: this.userOf('400000000000000077', 'auteur') });
    message.id = String(((BigInt(Date.now() - ageMs) - DISCORD_EPOCH) << 22n) | BigInt(this.messages.length));
    message.timestamp = new Date(Date.now() - ageMs).toISOString();
    message.pinned = pinned;
    return message;
  }

  // ---- What the bot may do ------------------------------------------------------------------------

  /** The bot's server-wide permissions: @everyone's and its roles'. */
  botPermissions() {
    return this.#permissionsOfRoles(this.guild.botRoles);
  }

  #permissionsOfRoles(roleIds) {
    return [GUILD_ID, ...roleIds].reduce(
      (bits, id) => bits | BigInt(this.guild.roles.find((r) => r.id === id)?.permissions ?? 0),
      0n,
    );
  }

  #highestPosition(roleIds) {
    return Math.max(0, ...roleIds.map((id) => this.guild.roles.find((r) => r.id === id)?.position ?? 0));
  }

  #botMay(permission) {
    const bits = this.botPermissions();
    return (bits & ADMINISTRATOR) !== 0n || (bits & permission) !== 0n;
  }

  /** Whether the bot outranks a member: not the owner, highest role strictly below the bot's. */
  #outranks(memberId) {
    if (memberId === this.guild.owner_id) return false;
    const roles = this.knownMembers.get(memberId)?.roles ?? [];
    return this.#highestPosition(roles) < this.#highestPosition(this.guild.botRoles);
  }

  #roleBelowBot(roleId) {
    const role = this.guild.roles.find((r) => r.id === roleId);
    return role && !role.managed && role.position < this.#highestPosition(this.guild.botRoles);
  }

  /** The refusal of a call that needs `permission` and, when `memberId` is given, outranking them. */
  #refusalFor(permission, memberId) {
    if (!this.#botMay(permission)) return REFUSALS.missingPermissions();
    if (memberId && !this.#outranks(memberId)) return REFUSALS.missingPermissions();
    return null;
  }

  #channel(id) {
    return this.guild.channels.find((c) => c.id === id);
  }

  /** Someone deletes a channel on Discord: it is gone, and the sessions connected then are told. */
  channelDeleted(id) {
    const channel = this.#channel(id);
    this.guild.channels = this.guild.channels.filter((c) => c !== channel);
    this.dispatch('CHANNEL_DELETE', { guild_id: GUILD_ID, permission_overwrites: [], parent_id: null, ...channel });
  }

  // ---- REST ---------------------------------------------------------------------------------------

  async routeMore(method, path, entry, reply, res) {
    if (method === 'POST' && /^\/channels\/\d+\/messages$/.test(path)) {
      const channelId = path.split('/')[2];
      if (this.rateLimitedChannels.has(channelId)) {
        res.writeHead(429, { 'content-type': 'application/json', 'retry-after': '60', 'x-ratelimit-scope': 'user' });
        res.end(JSON.stringify({ message: 'You are being rate limited.', retry_after: 60, global: false }));
        return true;
      }
      if (this.silentChannels.has(channelId)) return true;
    }
    const outcome = this.#answer(method, path, entry);
    if (outcome === undefined) return false;
    // The connected sessions learn of a new channel, before or after its maker is answered.
    const announce = () => entry.channelMade && this.dispatch('CHANNEL_CREATE', entry.channelMade);
    if (this.channelEventsFirst) announce();
    if (outcome.status === 204) {
      res.writeHead(204);
      res.end();
    } else {
      reply(outcome.status, outcome.body);
    }
    if (!this.channelEventsFirst) announce();
    return true;
  }

  /** Discord's answer to a route: `{ status, body }`, or undefined for a route it does not know. */
  #answer(method, path, entry) {
    const body = entry.body ?? {};
    let match;
    if ((match = path.match(/^\/applications\/\d+\/guilds\/(\d+)\/commands\/(\d+)$/)))
      return this.#commandRoute(method, match[2], entry);
    if ((match = path.match(/^\/channels\/(\d+)\/messages$/))) {
      if (method === 'GET')
        return ok(this.messages.filter((m) => m.channel_id === match[1] && !(m.flags & 64)).reverse());
      if (method !== 'POST') return undefined;
      if (match[1].startsWith('5') && this.closedDirectMessages.has(`4${match[1].slice(1)}`))
        return REFUSALS.closedDirectMessages();
      const refused = judgeMessage('channelCreate', body) ?? (isEmptyMessage(body) ? REFUSALS.emptyMessage() : null);
      if (refused) return refused;
      entry.message = this.storeMessage(match[1], body);
      return ok(entry.message);
    }
    if ((match = path.match(/^\/channels\/(\d+)\/messages\/bulk-delete$/)) && method === 'POST')
      return this.#bulkDelete(match[1], body);
    if ((match = path.match(/^\/channels\/(\d+)\/messages\/(\d+)$/))) {
      const message = this.messages.find((m) => m.id === match[2] && m.channel_id === match[1]);
      if (!message) return REFUSALS.unknownMessage();
      if (method === 'DELETE') {
        if (message.author.id !== this.botUser.id && !this.#botMay(MANAGE_MESSAGES))
          return REFUSALS.missingPermissions();
        this.messages = this.messages.filter((m) => m !== message);
        return NO_CONTENT;
      }
      if (method === 'PATCH') {
        const refused =
          judgeMessage('channelEdit', body) ??
          (isEmptyMessage({ ...message, ...body }) ? REFUSALS.emptyMessage() : null);
        return refused ?? ok(this.editMessage(message, body));
      }
      return method === 'GET' ? ok(message) : undefined;
    }
    if (
      (match = path.match(/^\/guilds\/\d+\/members\/(\d+)\/roles\/(\d+)$/)) &&
      (method === 'PUT' || method === 'DELETE')
    ) {
      if (!this.guild.roles.some((r) => r.id === match[2])) return REFUSALS.unknownRole();
      if (!this.#botMay(MANAGE_ROLES) || !this.#roleBelowBot(match[2])) return REFUSALS.missingPermissions();
      const known = this.knownMembers.get(match[1]);
      if (known) {
        const roles = (known.roles ?? []).filter((id) => id !== match[2]);
        known.roles = method === 'PUT' ? [...roles, match[2]] : roles;
      }
      return NO_CONTENT;
    }
    if ((match = path.match(/^\/guilds\/\d+\/members\/(\d+)$/))) return this.#memberRoute(method, match[1], body);
    if (path === `/guilds/${GUILD_ID}/channels` && method === 'POST') return this.#createChannel(entry);
    if ((match = path.match(/^\/guilds\/\d+\/bans\/(\d+)$/)) && method === 'PUT')
      return this.#refusalFor(BAN_MEMBERS, match[1]) ?? NO_CONTENT;
    if (path === '/users/@me/channels' && method === 'POST') {
      return ok({ id: `5${body.recipient_id.slice(1)}`, type: 1, recipients: [this.userOf(body.recipient_id)] });
    }
    if ((match = path.match(/^\/channels\/(\d+)$/)) && (method === 'PATCH' || method === 'DELETE'))
      return this.#channelRoute(method, match[1], entry);
    if ((match = path.match(/^\/channels\/(\d+)\/permissions\/(\d+)$/)) && method === 'PUT') {
      if (!this.#channel(match[1])) return REFUSALS.unknownChannel();
      return this.#refusalFor(MANAGE_ROLES) ?? NO_CONTENT;
    }
    return undefined;
  }

  #commandRoute(method, commandId, entry) {
    const command = this.commands.get(commandId);
    if (!command) return UNKNOWN_COMMAND;
    if (method === 'GET') return ok(command);
    if (method === 'DELETE') {
      this.commands.delete(commandId);
      return NO_CONTENT;
    }
    if (method !== 'PATCH') return undefined;
    const refused = judgeCommand(entry.body, { create: false });
    return refused ?? ok(Object.assign(command, entry.body, { version: snowflake() }));
  }

  #memberRoute(method, memberId, body) {
    const known = this.knownMembers.get(memberId);
    if (method === 'GET') return known ? ok(this.memberPayload({ ...known, id: memberId })) : REFUSALS.unknownMember();
    if (method === 'DELETE') return this.#refusalFor(KICK_MEMBERS, memberId) ?? NO_CONTENT;
    if (method !== 'PATCH') return undefined;
    if (body.communication_disabled_until !== undefined) {
      const refused = this.#refusalFor(MODERATE_MEMBERS, memberId);
      if (refused) return refused;
    }
    if (body.roles !== undefined) {
      const before = new Set(known?.roles ?? []);
      const changed = body.roles
        .filter((id) => !before.has(id))
        .concat([...before].filter((id) => !body.roles.includes(id)));
      const unknown = body.roles.find((id) => !this.guild.roles.some((r) => r.id === id));
      if (unknown)
        return invalidFormBody([
          {
            path: ['roles', body.roles.indexOf(unknown)],
            code: 'NUMBER_TYPE_COERCE',
            message: `Value "${unknown}" is not snowflake.`,
          },
        ]);
      if (!this.#botMay(MANAGE_ROLES) || changed.some((id) => id !== GUILD_ID && !this.#roleBelowBot(id)))
        return REFUSALS.missingPermissions();
      if (known) known.roles = body.roles.filter((id) => id !== GUILD_ID);
    }
    return ok(this.memberPayload({ ...known, id: memberId, roles: body.roles ?? known?.roles ?? [] }));
  }

  #createChannel(entry) {
    const body = entry.body ?? {};
    const refused =
      judgeChannel('create', body) ?? this.#refusalFor(MANAGE_CHANNELS) ?? this.#parentRefusal(body.parent_id);
    if (refused) return refused;
    const type = body.type ?? 0;
    const channel = {
      id: snowflake(),
      guild_id: GUILD_ID,
      type,
      name: normalisedChannelName(body.name, type),
      position: 9,
      parent_id: body.parent_id ?? null,
      permission_overwrites: body.permission_overwrites ?? [],
    };
    this.channelsMade.push(channel);
    this.guild.channels.push(channel);
    entry.channelMade = channel;
    return ok(channel, 201);
  }

  #channelRoute(method, channelId, entry) {
    const channel = this.#channel(channelId);
    if (!channel) return REFUSALS.unknownChannel();
    const body = entry.body ?? {};
    const refused =
      (method === 'PATCH' ? judgeChannel('edit', body) : null) ??
      this.#refusalFor(MANAGE_CHANNELS) ??
      (method === 'PATCH' ? this.#parentRefusal(body.parent_id) : null);
    if (refused) return refused;
    if (method === 'PATCH')
      Object.assign(channel, body, body.name ? { name: normalisedChannelName(body.name, channel.type) } : {});
    const answered = { guild_id: GUILD_ID, permission_overwrites: [], parent_id: null, ...channel };
    if (method === 'DELETE') this.channelDeleted(channelId);
    return ok(answered);
  }

  #parentRefusal(parentId) {
    if (parentId === undefined || parentId === null) return null;
    if (this.#channel(parentId)?.type === CATEGORY_TYPE) return null;
    return invalidFormBody([{ path: ['parent_id'], code: 'CHANNEL_PARENT_INVALID_TYPE', message: 'Not a category' }]);
  }

  #bulkDelete(channelId, body) {
    const ids = body.messages ?? [];
    if (!Array.isArray(ids) || ids.length < 2 || ids.length > 100) {
      return invalidFormBody([
        { path: ['messages'], code: 'BASE_TYPE_BAD_LENGTH', message: 'Must be between 2 and 100 in length.' },
      ]);
    }
    if (!this.#botMay(MANAGE_MESSAGES)) return REFUSALS.missingPermissions();
    if (ids.some((id) => Date.now() - timeOfId(id) > BULK_DELETE_MAX_AGE_MS)) return REFUSALS.bulkDeleteTooOld();
    this.messages = this.messages.filter((m) => !(m.channel_id === channelId && ids.includes(m.id)));
    return NO_CONTENT;
  }
}
