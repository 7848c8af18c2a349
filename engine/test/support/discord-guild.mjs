// The Discord stand-in with the routes and events that the bot's commands, modules, tickets and
// schedules use: command edits, interaction answers and follow-ups, messages, roles, channels,
// members, and a switch that makes a channel answer with a long rate limit.

import { DiscordStandIn, snowflake } from './discord-standin.mjs';

export const GUILD_ID = '300000000000000001';
export const GENERAL = '300000000000000010';
export const ANNOUNCES = '300000000000000011';
export const CATEGORY = '300000000000000013';
export const MEMBER_ROLE = '300000000000000020';
export const ADMIN_ROLE = '300000000000000022';
export const MEMBER_ID = '400000000000000001';
export const STAFF = '300000000000000014';
// What Discord gives @everyone by default: see channels, send messages, read their history.
const EVERYONE_PERMISSIONS = String((1n << 10n) | (1n << 11n) | (1n << 16n));

const UNKNOWN_COMMAND = { message: 'Unknown application command', code: 10063 };

function noContent(res) {
  res.writeHead(204);
  res.end();
}

export class DiscordGuild extends DiscordStandIn {
  messages = [];
  channelsMade = [];
  /** Channels whose message route answers 429 with a one-minute wait. */
  rateLimitedChannels = new Set();
  /** Channels whose message route never answers, as a connection cut in the middle of a send. */
  silentChannels = new Set();
  /** Members that GET /guilds/:id/members/:id knows, by id: { username, roles }. */
  knownMembers = new Map();
  #messageWaiters = [];

  constructor() {
    super();
    this.guild.roles[0].permissions = EVERYONE_PERMISSIONS;
    this.guild.channels.push({ id: STAFF, type: 0, name: 'staff', position: 4, permission_overwrites: [{ id: GUILD_ID, type: 0, allow: '0', deny: String(1n << 10n) }] });
  }

  get guild() {
    return this.guilds[0];
  }

  userOf(id = MEMBER_ID, username = 'membre') {
    return { id, username, discriminator: '0', global_name: null, avatar: null };
  }

  memberPayload({ id = MEMBER_ID, username = 'membre', roles = [], permissions = '0', pending = false } = {}) {
    return { user: this.userOf(id, username), roles, permissions, joined_at: new Date().toISOString(), deaf: false, mute: false, flags: 0, pending };
  }

  /** Discord's membership screening lets a pending member in. */
  memberPasses(member = {}) {
    this.dispatch('GUILD_MEMBER_UPDATE', { guild_id: GUILD_ID, ...this.memberPayload({ ...member, pending: false }) });
  }

  #interaction(type, data, { member = {}, channelId = GENERAL, message } = {}) {
    const id = snowflake();
    const token = `interaction-${id}`;
    const payload = {
      id,
      application_id: this.applicationId,
      type,
      token,
      version: 1,
      guild_id: GUILD_ID,
      channel_id: channelId,
      channel: { id: channelId, type: 0, guild_id: GUILD_ID, name: 'general' },
      data,
      member: this.memberPayload(member),
      app_permissions: '0',
      locale: 'fr',
      guild_locale: 'fr',
      entitlements: [],
      authorizing_integration_owners: { 0: GUILD_ID },
      context: 0,
    };
    if (message) payload.message = message;
    this.dispatch('INTERACTION_CREATE', payload);
    return { id, token, callback: this.waitForRequest((r) => r.path === `/api/v10/interactions/${id}/${token}/callback`) };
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
    const data = values ? { custom_id: customId, component_type: 3, values } : { custom_id: customId, component_type: 2 };
    return this.#interaction(3, data, { ...rest, message: this.#messageWith(customId) });
  }

  submit(customId, answers, rest = {}) {
    const components = Object.entries(answers).map(([key, value]) => ({ type: 1, components: [{ type: 4, custom_id: key, value }] }));
    return this.#interaction(5, { custom_id: customId, components }, { ...rest, message: this.#messageWith(customId) });
  }

  /** Custom ids of the components of every message sent so far. */
  customIds() {
    return this.messages.flatMap((m) => (m.components ?? []).flatMap((row) => row.components.map((c) => c.custom_id)));
  }

  /** Resolves with the first message, past or future, that `test` accepts. */
  waitForMessage(test) {
    const seen = this.messages.find(test);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve) => this.#messageWaiters.push({ test, resolve }));
  }

  memberJoins(member = {}) {
    if (member.id) this.knownMembers.set(member.id, member);
    this.dispatch('GUILD_MEMBER_ADD', { guild_id: GUILD_ID, ...this.memberPayload(member) });
  }

  memberLeaves(member = {}) {
    this.dispatch('GUILD_MEMBER_REMOVE', { guild_id: GUILD_ID, user: this.userOf(member.id, member.username) });
  }

  #messageWith(customId) {
    const message = [...this.messages].reverse().find((m) => JSON.stringify(m.components ?? []).includes(`"${customId}`)) ?? this.messages.at(-1);
    return message ?? this.#message(GENERAL, { content: '' }, { record: false });
  }

  /** A message posted by someone else, `ageMs` ago. */
  postedBefore(channelId, content, { ageMs = 0, pinned = false } = {}) {
    const message = this.#message(channelId, { content });
    message.id = String(((BigInt(Date.now() - ageMs) - 1420070400000n) << 22n) | BigInt(this.messages.length));
    message.timestamp = new Date(Date.now() - ageMs).toISOString();
    message.pinned = pinned;
    return message;
  }

  #message(channelId, body, { record = true } = {}) {
    const message = {
      id: snowflake(),
      channel_id: channelId,
      guild_id: GUILD_ID,
      author: this.botUser,
      content: body.content ?? '',
      embeds: body.embeds ?? [],
      components: body.components ?? [],
      flags: body.flags ?? 0,
      timestamp: new Date().toISOString(),
      edited_timestamp: null,
      tts: false,
      mention_everyone: false,
      mentions: [],
      mention_roles: [],
      attachments: [],
      pinned: false,
      type: 0,
    };
    if (!record) return message;
    this.messages.push(message);
    this.#messageWaiters = this.#messageWaiters.filter((waiter) => !(waiter.test(message) && (waiter.resolve(message), true)));
    return message;
  }

  async routeMore(method, path, entry, reply, res) {
    let match;
    const commandRoute = /^\/applications\/\d+\/guilds\/(\d+)\/commands\/(\d+)$/;
    if ((match = path.match(commandRoute))) {
      const command = this.commands.get(match[2]);
      if (!command) reply(404, UNKNOWN_COMMAND);
      else if (method === 'GET') reply(200, command);
      else if (method === 'PATCH') reply(200, Object.assign(command, entry.body, { version: snowflake() }));
      else if (method === 'DELETE') {
        this.commands.delete(match[2]);
        noContent(res);
      }
      else return false;
      return true;
    }
    if ((match = path.match(/^\/webhooks\/\d+\/([^/]+)(\/messages\/(?:@|%40)original)?$/))) {
      entry.message = this.#message(GENERAL, entry.body);
      reply(200, entry.message);
      return true;
    }
    if ((match = path.match(/^\/channels\/(\d+)\/messages$/)) && method === 'POST') {
      if (this.rateLimitedChannels.has(match[1])) {
        res.writeHead(429, { 'content-type': 'application/json', 'retry-after': '60', 'x-ratelimit-scope': 'user' });
        res.end(JSON.stringify({ message: 'You are being rate limited.', retry_after: 60, global: false }));
        return true;
      }
      if (this.silentChannels.has(match[1])) return true;
      entry.message = this.#message(match[1], entry.body);
      reply(200, entry.message);
      return true;
    }
    if ((match = path.match(/^\/guilds\/\d+\/members\/(\d+)\/roles\/\d+$/)) && (method === 'PUT' || method === 'DELETE')) {
      noContent(res);
      return true;
    }
    if ((match = path.match(/^\/guilds\/\d+\/members\/(\d+)$/)) && (method === 'PATCH' || method === 'GET')) {
      const known = this.knownMembers.get(match[1]);
      if (!known && method === 'GET') reply(404, { message: 'Unknown Member', code: 10007 });
      else reply(200, this.memberPayload({ ...known, id: match[1], roles: entry.body?.roles ?? known?.roles ?? [] }));
      return true;
    }
    if (path === `/guilds/${GUILD_ID}/channels` && method === 'POST') {
      const channel = { id: snowflake(), guild_id: GUILD_ID, type: entry.body.type ?? 0, name: entry.body.name, position: 9, parent_id: entry.body.parent_id ?? null, permission_overwrites: entry.body.permission_overwrites ?? [] };
      this.channelsMade.push(channel);
      reply(201, channel);
      return true;
    }
    if (path.match(/^\/guilds\/\d+\/(members|bans)\/\d+$/) && (method === 'DELETE' || method === 'PUT')) {
      noContent(res);
      return true;
    }
    if ((match = path.match(/^\/channels\/(\d+)\/messages$/)) && method === 'GET') {
      reply(200, this.messages.filter((m) => m.channel_id === match[1]).reverse());
      return true;
    }
    if (path.match(/^\/channels\/\d+\/messages\/(bulk-delete|\d+)$/) && (method === 'POST' || method === 'DELETE')) {
      noContent(res);
      return true;
    }
    if (path === '/users/@me/channels' && method === 'POST') {
      reply(200, { id: `5${entry.body.recipient_id.slice(1)}`, type: 1, recipients: [this.userOf(entry.body.recipient_id)] });
      return true;
    }
    if ((match = path.match(/^\/channels\/(\d+)$/)) && (method === 'PATCH' || method === 'DELETE')) {
      const channel = this.channelsMade.find((c) => c.id === match[1]) ?? this.guild.channels.find((c) => c.id === match[1]);
      if (!channel) reply(404, { message: 'Unknown Channel', code: 10003 });
      else reply(200, { guild_id: GUILD_ID, permission_overwrites: [], ...Object.assign(channel, method === 'PATCH' ? entry.body : {}) });
      return true;
    }
    if ((match = path.match(/^\/channels\/(\d+)\/permissions\/(\d+)$/)) && method === 'PUT') {
      noContent(res);
      return true;
    }
    return false;
  }
}
