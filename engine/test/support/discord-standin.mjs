// A loopback stand-in for Discord: enough of the REST API and of the gateway for the unmodified
// discord.js client inside the engine to log in, receive its servers and interactions, and call the
// routes the engine uses. Everything listens on 127.0.0.1 only.

import { once } from 'node:events';
import { createServer } from 'node:http';
import { WebSocketServer } from 'ws';

const DISCORD_EPOCH = 1420070400000n;
let sequenceOfIds = 0n;

export function snowflake() {
  sequenceOfIds = (sequenceOfIds + 1n) % 4096n;
  return String(((BigInt(Date.now()) - DISCORD_EPOCH) << 22n) | sequenceOfIds);
}

const GUILD_MEMBERS_INTENT = 1 << 1;
const MANAGE_ROLES = String(1n << 28n);

/** A server as the stand-in describes it: ids are fixed so that tests can name them. */
export function sampleGuild({ botUserId }) {
  const id = '300000000000000001';
  return {
    id,
    name: 'Serveur de test',
    owner_id: '400000000000000009',
    member_count: 42,
    channels: [
      { id: '300000000000000010', type: 0, name: 'general', position: 0 },
      { id: '300000000000000011', type: 0, name: 'annonces', position: 1 },
      { id: '300000000000000012', type: 2, name: 'vocal', position: 2 },
      { id: '300000000000000013', type: 4, name: 'Support', position: 3 },
    ],
    roles: [
      { id, name: '@everyone', position: 0, permissions: '0', managed: false },
      { id: '300000000000000020', name: 'Membre', position: 1, permissions: '0', managed: false },
      { id: '300000000000000021', name: 'Vorlane', position: 2, permissions: MANAGE_ROLES, managed: true },
      { id: '300000000000000022', name: 'Admin', position: 3, permissions: '8', managed: false },
    ],
    botRoles: ['300000000000000021'],
    botUserId,
  };
}

/** A made-up bot token of Discord's shape: the user id in base64, then two more parts. */
export function fakeToken(userId, stamp, secret) {
  return [Buffer.from(userId).toString('base64'), stamp, secret].join('.');
}

export class DiscordStandIn {
  applicationId = '200000000000000001';
  botUser = { id: '200000000000000002', username: 'VorlaneTest', discriminator: '0', global_name: null, avatar: null, bot: true };
  tokens = new Set([fakeToken('100000000000000001', 'Gtest1', 'stand-in-token-for-vorlane-tests')]);
  /** Whether the application may receive member events (the privileged intent). */
  memberIntentAllowed = true;
  heartbeatIntervalMs = 500;
  guilds = [];
  requests = [];
  commands = new Map();
  #sockets = new Set();
  #sessions = new Map();
  #held = false;
  #heldSockets = [];
  #waiters = [];
  #http;
  #wss;

  constructor() {
    this.guilds.push(sampleGuild({ botUserId: this.botUser.id }));
  }

  get token() {
    return [...this.tokens][0];
  }

  async listen() {
    this.#http = createServer((req, res) => this.#route(req, res));
    this.#wss = new WebSocketServer({ noServer: true });
    this.#http.on('upgrade', (req, socket, head) => {
      this.#wss.handleUpgrade(req, socket, head, (ws) => this.#accept(ws));
    });
    this.#http.listen(0, '127.0.0.1');
    await once(this.#http, 'listening');
    this.port = this.#http.address().port;
    return this;
  }

  get apiUrl() {
    return `http://127.0.0.1:${this.port}/api`;
  }

  get gatewayUrl() {
    return `ws://127.0.0.1:${this.port}/gateway`;
  }

  /** Environment that points an engine at this stand-in. */
  environment() {
    return { VORLANE_DISCORD_API: this.apiUrl, VORLANE_DISCORD_CDN: `http://127.0.0.1:${this.port}/cdn` };
  }

  async close() {
    for (const ws of this.#sockets) ws.terminate();
    for (const ws of this.#heldSockets) ws.terminate();
    this.#wss.close();
    this.#http.closeAllConnections();
    this.#http.close();
  }

  /** Cuts every gateway connection as a network failure would, without a close frame. */
  dropConnections() {
    for (const ws of this.#sockets) ws.terminate();
    this.#sockets.clear();
  }

  /** New gateway connections wait without a hello until `releaseConnections`. */
  holdConnections() {
    this.#held = true;
  }

  releaseConnections() {
    this.#held = false;
    for (const ws of this.#heldSockets.splice(0)) this.#hello(ws);
  }

  connectionCount() {
    return this.#sockets.size;
  }

  /** Resolves once exactly `count` gateway connections are open. */
  async waitForConnectionCount(count) {
    while (this.#sockets.size !== count) await new Promise((resolve) => setTimeout(resolve, 10));
  }

  /** Sends a dispatch event to every identified connection. */
  dispatch(type, data) {
    for (const ws of this.#sockets) {
      const session = ws.session;
      if (!session) continue;
      session.sequence += 1;
      ws.send(JSON.stringify({ op: 0, t: type, s: session.sequence, d: data }));
    }
  }

  /** Runs a slash command as a member would and resolves with the engine's interaction callback. */
  async runCommand(name, { guildId = this.guilds[0].id, channelId = this.guilds[0].channels[0].id } = {}) {
    const id = snowflake();
    const token = `interaction-${id}`;
    const command = [...this.commands.values()].find((c) => c.name === name && c.guild_id === guildId);
    this.dispatch('INTERACTION_CREATE', {
      id,
      application_id: this.applicationId,
      type: 2,
      token,
      version: 1,
      guild_id: guildId,
      channel_id: channelId,
      channel: { id: channelId, type: 0, guild_id: guildId, name: 'general' },
      data: { id: command?.id ?? snowflake(), name, type: 1, guild_id: guildId },
      member: {
        user: { id: '400000000000000001', username: 'membre', discriminator: '0', global_name: null, avatar: null },
        roles: [],
        permissions: '0',
        joined_at: new Date().toISOString(),
        deaf: false,
        mute: false,
        flags: 0,
      },
      app_permissions: '0',
      locale: 'fr',
      guild_locale: 'fr',
      entitlements: [],
      authorizing_integration_owners: { 0: guildId },
      context: 0,
    });
    return this.waitForRequest((r) => r.method === 'POST' && r.path === `/api/v10/interactions/${id}/${token}/callback`);
  }

  /** Resolves with the first recorded REST request, past or future, that `test` accepts. */
  waitForRequest(test) {
    const seen = this.requests.find(test);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve) => this.#waiters.push({ test, resolve }));
  }

  #record(entry) {
    this.requests.push(entry);
    this.#waiters = this.#waiters.filter((waiter) => {
      if (!waiter.test(entry)) return true;
      waiter.resolve(entry);
      return false;
    });
  }

  // ---- REST ---------------------------------------------------------------------------------------

  async #route(req, res) {
    let body = '';
    for await (const chunk of req) body += chunk;
    const url = new URL(req.url, 'http://127.0.0.1');
    const entry = { method: req.method, path: url.pathname, query: url.searchParams, body: body ? JSON.parse(body) : null };
    const reply = (status, value) => {
      res.writeHead(status, { 'content-type': 'application/json' });
      res.end(value === undefined ? '' : JSON.stringify(value));
    };
    const auth = req.headers.authorization ?? '';
    if (!/^\/api\/v10\/(interactions|webhooks)\//.test(url.pathname) && !this.tokens.has(auth.replace(/^Bot /, ''))) {
      reply(401, { message: '401: Unauthorized', code: 0 });
      return;
    }
    this.#record(entry);
    const path = url.pathname.replace(/^\/api\/v10/, '');
    let match;
    if (req.method === 'GET' && path === '/gateway/bot') {
      reply(200, {
        url: this.gatewayUrl,
        shards: 1,
        session_start_limit: { total: 1000, remaining: 1000, reset_after: 0, max_concurrency: 1 },
      });
    } else if ((match = path.match(/^\/applications\/(\d+)\/guilds\/(\d+)\/commands$/)) && req.method === 'POST') {
      reply(201, this.#saveCommand(match[1], match[2], entry.body));
    } else if ((match = path.match(/^\/applications\/(\d+)\/guilds\/(\d+)\/commands$/)) && req.method === 'GET') {
      reply(200, [...this.commands.values()].filter((c) => c.guild_id === match[2]));
    } else if (path.match(/^\/interactions\/\d+\/[^/]+\/callback$/) && req.method === 'POST') {
      res.writeHead(204);
      res.end();
    } else if (!(await this.routeMore(req.method, path, entry, reply, res))) {
      reply(404, { message: 'Unknown route', code: 0 });
    }
  }

  /** Extensions answer more routes here; true when answered. */
  async routeMore() {
    return false;
  }

  #saveCommand(applicationId, guildId, body) {
    const existing = [...this.commands.values()].find((c) => c.guild_id === guildId && c.name === body.name);
    const command = {
      id: existing?.id ?? snowflake(),
      application_id: applicationId,
      guild_id: guildId,
      version: snowflake(),
      type: body.type ?? 1,
      name: body.name,
      description: body.description ?? '',
      options: body.options ?? [],
      default_member_permissions: body.default_member_permissions ?? null,
    };
    this.commands.set(command.id, command);
    return command;
  }

  // ---- Gateway ------------------------------------------------------------------------------------

  #accept(ws) {
    if (this.#held) {
      this.#heldSockets.push(ws);
      return;
    }
    this.#hello(ws);
  }

  #hello(ws) {
    this.#sockets.add(ws);
    ws.on('close', () => this.#sockets.delete(ws));
    ws.on('message', (data) => this.#onPayload(ws, JSON.parse(String(data))));
    ws.send(JSON.stringify({ op: 10, d: { heartbeat_interval: this.heartbeatIntervalMs } }));
  }

  #onPayload(ws, payload) {
    switch (payload.op) {
      case 1:
        ws.send(JSON.stringify({ op: 11 }));
        break;
      case 2:
        this.#identify(ws, payload.d);
        break;
      case 6:
        this.#resume(ws, payload.d);
        break;
      default:
        break;
    }
  }

  #identify(ws, identify) {
    if (!this.tokens.has(identify.token)) {
      ws.close(4004, 'Authentication failed.');
      return;
    }
    if (identify.intents & GUILD_MEMBERS_INTENT && !this.memberIntentAllowed) {
      ws.close(4014, 'Disallowed intent(s).');
      return;
    }
    const sessionId = snowflake();
    ws.session = { id: sessionId, sequence: 0, intents: identify.intents };
    this.#sessions.set(sessionId, ws.session);
    this.dispatch('READY', {
      v: 10,
      user: this.botUser,
      guilds: this.guilds.map((g) => ({ id: g.id, unavailable: true })),
      session_id: sessionId,
      resume_gateway_url: this.gatewayUrl,
      shard: [0, 1],
      application: { id: this.applicationId, flags: 0 },
    });
    for (const guild of this.guilds) this.dispatch('GUILD_CREATE', this.#guildPayload(guild));
  }

  #resume(ws, resume) {
    const session = this.#sessions.get(resume.session_id);
    if (!session || !this.tokens.has(resume.token)) {
      ws.send(JSON.stringify({ op: 9, d: false }));
      return;
    }
    ws.session = session;
    this.dispatch('RESUMED', {});
  }

  #guildPayload(guild) {
    const now = new Date().toISOString();
    return {
      id: guild.id,
      name: guild.name,
      icon: null,
      owner_id: guild.owner_id,
      unavailable: false,
      member_count: guild.member_count,
      joined_at: now,
      large: false,
      features: [],
      emojis: [],
      stickers: [],
      presences: [],
      voice_states: [],
      threads: [],
      stage_instances: [],
      guild_scheduled_events: [],
      premium_tier: 0,
      verification_level: 0,
      default_message_notifications: 0,
      explicit_content_filter: 0,
      mfa_level: 0,
      nsfw_level: 0,
      system_channel_flags: 0,
      preferred_locale: 'fr',
      roles: guild.roles.map((role) => ({ color: 0, hoist: false, mentionable: false, flags: 0, ...role })),
      channels: guild.channels.map((channel) => ({ guild_id: guild.id, permission_overwrites: [], parent_id: null, ...channel })),
      members: [
        {
          user: this.botUser,
          roles: guild.botRoles,
          joined_at: now,
          deaf: false,
          mute: false,
          flags: 0,
        },
      ],
    };
  }
}
