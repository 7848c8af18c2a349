// A loopback stand-in for Discord: enough of the REST API and of the gateway for the unmodified
// discord.js client inside the engine to log in, receive its servers and interactions, and call the
// routes the engine uses. Like Discord, it recommends a shard count, gives each shard the servers
// (and their events) whose `(server id >> 22) % shard count` is its own, and refuses a session of
// 2,500 servers or more. Everything listens on 127.0.0.1 only.

import { createHash } from 'node:crypto';
import { once } from 'node:events';
import { createServer } from 'node:http';
import { WebSocketServer } from 'ws';
import {
  REFUSALS,
  isEmptyMessage,
  judgeCallback,
  judgeCommand,
  judgeMessage,
  GUILD_COMMANDS_MAX,
} from './discord-rules.mjs';

const DISCORD_EPOCH = 1420070400000n;
let sequenceOfIds = 0n;

export function snowflake() {
  sequenceOfIds = (sequenceOfIds + 1n) % 4096n;
  return String(((BigInt(Date.now()) - DISCORD_EPOCH) << 22n) | sequenceOfIds);
}

const GUILDS_INTENT = 1 << 0;
const GUILD_MEMBERS_INTENT = 1 << 1;
const GUILD_MESSAGES_INTENT = 1 << 9;
/** The intent an event needs; events not listed reach every session. */
const EVENT_INTENTS = {
  GUILD_CREATE: GUILDS_INTENT,
  GUILD_UPDATE: GUILDS_INTENT,
  GUILD_DELETE: GUILDS_INTENT,
  GUILD_ROLE_CREATE: GUILDS_INTENT,
  GUILD_ROLE_UPDATE: GUILDS_INTENT,
  GUILD_ROLE_DELETE: GUILDS_INTENT,
  CHANNEL_CREATE: GUILDS_INTENT,
  CHANNEL_UPDATE: GUILDS_INTENT,
  CHANNEL_DELETE: GUILDS_INTENT,
  GUILD_MEMBER_ADD: GUILD_MEMBERS_INTENT,
  GUILD_MEMBER_UPDATE: GUILD_MEMBERS_INTENT,
  GUILD_MEMBER_REMOVE: GUILD_MEMBERS_INTENT,
  MESSAGE_CREATE: GUILD_MESSAGES_INTENT,
  MESSAGE_UPDATE: GUILD_MESSAGES_INTENT,
  MESSAGE_DELETE: GUILD_MESSAGES_INTENT,
};
/** What the bot is given when it is invited with the modules' permissions. */
export const INVITED_BOT_PERMISSIONS = '1099780156438';
const EPHEMERAL = 64;
/** How long Discord waits for an interaction's first answer, and how long its token lives. */
export const INTERACTION_ANSWER_MS = 3000;
const INTERACTION_TOKEN_MS = 15 * 60_000;
/** How many of a session's last dispatches a resume can replay. */
const SESSION_REPLAY_MAX = 1000;
const RATE_LIMIT_WINDOW = 5;
/** Discord refuses a gateway session that would carry this many servers or more (close code 4011). */
export const SESSION_GUILDS_MAX = 2500;

/** The shard that Discord gives a server's events to: `(server id >> 22) % shard count`. */
export function shardOf(guildId, shardCount) {
  return Number((BigInt(guildId) >> 22n) % BigInt(shardCount));
}

/**
 * `count` small servers, each with one text channel and no role but @everyone, as a bot in thousands
 * of servers sees them. Their ids follow one another in the time part, so that they fall on every shard.
 */
export function manyGuilds(count, { botUserId }) {
  const FIRST = 100_000_000_000n;
  return Array.from({ length: count }, (_, index) => {
    const time = (FIRST + BigInt(index)) << 22n;
    const id = String(time | 1n);
    return {
      id,
      name: `Serveur ${index + 1}`,
      owner_id: '400000000000000009',
      member_count: 2 + (index % 50),
      channels: [{ id: String(time | 2n), type: 0, name: 'general', position: 0 }],
      roles: [{ id, name: '@everyone', position: 0, permissions: '0', managed: false }],
      botRoles: [],
      botUserId,
    };
  });
}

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
      { id: '300000000000000021', name: 'Vorlane', position: 2, permissions: INVITED_BOT_PERMISSIONS, managed: true },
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
  botUser = {
    id: '200000000000000002',
    username: 'VorlaneTest',
    discriminator: '0',
    global_name: null,
    avatar: null,
    bot: true,
  };
  tokens = new Set([fakeToken('100000000000000001', 'Gtest1', 'stand-in-token-for-vorlane-tests')]);
  /** Whether the application may receive member events (the privileged intent). */
  memberIntentAllowed = true;
  heartbeatIntervalMs = 500;
  /** What `/gateway/bot` recommends: the shard count, and how many shards may identify at once. */
  recommendedShards = 1;
  maxConcurrency = 1;
  /** Gateway connections greeted so far. */
  connectionsOpened = 0;
  /** Whether heartbeats are acknowledged; a missed acknowledgement makes the client reconnect. */
  acknowledgeHeartbeats = true;
  /** How long the heartbeats of a shard wait for their acknowledgement, by shard id (none when absent). */
  heartbeatLagMs = new Map();
  guilds = [];
  requests = [];
  commands = new Map();
  /** Every message the bot posted or that a test placed, edits applied in place. */
  messages = [];
  /** Routes (patterns of the path after /api/v10) that never answer, as a connection cut in the middle of a call. */
  silentRoutes = [];
  /** Routes answered with bytes that are no HTTP answer, as a broken proxy or connection gives. */
  garbledRoutes = [];
  /** Routes whose calls are taken and carried out only once `release` is called, as over a slow network. */
  #heldRoutes = [];
  /** Refusals that Discord sent back, as `{ method, path, status, body }`. */
  refusals = [];
  /** Interactions sent to the bot, by token: their answers and their messages. */
  interactions = new Map();
  #sockets = new Set();
  #sessions = new Map();
  /** Every IDENTIFY taken so far, newest last: its intents and its `shard` ([id, count]). */
  #identified = [];
  #held = false;
  /** Servers in an outage, or that the bot was removed from: none of their events reach the bot. */
  #unavailable = new Set();
  #heldSockets = new Set();
  /** Which shards' IDENTIFYs wait for `releaseReady`: none, or those `#readyHeld(shardId)` accepts. */
  #readyHeld = null;
  #readyWaiting = new Map();
  /** RESUME payloads received so far: each one, like an IDENTIFY, logs in with the token. */
  resumes = 0;
  #waiters = [];
  #messageWaiters = [];
  #oneTimeAnswers = [];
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

  /** Cuts every gateway connection (or those of one shard) as a network failure would, without a close frame. */
  dropConnections(shardId) {
    for (const ws of this.#sockets) {
      if (shardId !== undefined && ws.session?.shard[0] !== shardId) continue;
      ws.terminate();
      this.#sockets.delete(ws);
    }
  }

  /** Asks every session to reconnect and resume (opcode 7). */
  requestReconnect() {
    for (const ws of this.#sockets) ws.send(JSON.stringify({ op: 7, d: null }));
  }

  /** Invalidates every session, or that of one shard (opcode 9): the client must identify again. */
  invalidateSessions({ resumable = false, shardId } = {}) {
    for (const ws of this.#sockets) {
      if (shardId !== undefined && ws.session?.shard[0] !== shardId) continue;
      if (!resumable && ws.session) this.#sessions.delete(ws.session.id);
      ws.send(JSON.stringify({ op: 9, d: resumable }));
    }
  }

  /**
   * The server becomes unavailable to the bot, as in an outage at Discord: none of its events reach the
   * bot until the answered function brings it back, with its channels and roles as they are by then.
   */
  serverOutage(guildId = this.guilds[0].id) {
    return this.#away(guildId, { id: guildId, unavailable: true });
  }

  /** The bot is removed from the server; the answered function invites it back. */
  botRemoved(guildId = this.guilds[0].id) {
    return this.#away(guildId, { id: guildId });
  }

  #away(guildId, deletion) {
    this.dispatch('GUILD_DELETE', deletion);
    this.#unavailable.add(guildId);
    return () => {
      this.#unavailable.delete(guildId);
      this.dispatch('GUILD_CREATE', this.#guildPayload(this.guilds.find((guild) => guild.id === guildId)));
    };
  }

  /** New gateway connections wait without a hello until `releaseConnections`. */
  holdConnections() {
    this.#held = true;
  }

  releaseConnections() {
    this.#held = false;
    const held = [...this.#heldSockets];
    this.#heldSockets.clear();
    for (const ws of held) this.#hello(ws);
  }

  /** IDENTIFYs (of every shard, or of one) are taken but READY waits until `releaseReady`, as a slow gateway would. */
  holdReady(shardId) {
    this.#readyHeld = (id) => shardId === undefined || id === shardId;
  }

  releaseReady() {
    this.#readyHeld = null;
    const waiting = [...this.#readyWaiting];
    this.#readyWaiting.clear();
    for (const [ws, identify] of waiting) this.#ready(ws, identify);
  }

  /**
   * The open gateway connections stop reading: a close frame from the bot is never answered, as when
   * Discord is slow to close, so the bot waits for its close handshake until it gives up.
   */
  holdCloseHandshakes() {
    for (const ws of this.#sockets) ws.pause();
  }

  /** Gateway connections open now, greeted or still waiting for their HELLO. */
  connectionCount() {
    return this.#sockets.size + this.#heldSockets.size;
  }

  /** Resolves once exactly `count` gateway connections are open. */
  async waitForConnectionCount(count) {
    while (this.connectionCount() !== count) await new Promise((resolve) => setTimeout(resolve, 10));
  }

  /** Intents asked by every IDENTIFY so far, newest last. */
  identifiedIntents() {
    return this.#identified.map(({ intents }) => intents);
  }

  /** The `shard` ([id, count]) of every IDENTIFY so far, newest last. */
  identifiedShards() {
    return this.#identified.map(({ shard }) => shard);
  }

  /** The servers that the session of `shard` ([id, count]) is given. */
  guildsOfShard([shardId, shardCount]) {
    return this.guilds.filter((guild) => shardOf(guild.id, shardCount) === shardId);
  }

  /**
   * Sends a dispatch event to every session whose intents ask for it and whose shard holds the event's
   * server (shard 0 for an event of no server). A session between two connections gets it when it
   * resumes, as Discord replays what a resumed session missed.
   */
  dispatch(type, data) {
    const intent = EVENT_INTENTS[type];
    const guildId = data?.guild_id ?? (/^GUILD_(CREATE|UPDATE|DELETE)$/.test(type) ? data.id : undefined);
    if (this.#unavailable.has(guildId)) return;
    for (const session of this.#sessions.values()) {
      if (intent !== undefined && !(session.intents & intent)) continue;
      const [shardId, shardCount] = session.shard;
      if ((guildId === undefined ? 0 : shardOf(guildId, shardCount)) !== shardId) continue;
      this.#send(session, type, data);
    }
  }

  /**
   * Sends an interaction to the bot and keeps what Discord keeps of it: whether it was answered, its
   * original message, the message its component sits on. Answers `{ id, token, callback }`.
   */
  sendInteraction(payload) {
    const interaction = {
      id: payload.id,
      token: payload.token,
      channelId: payload.channel_id,
      sentAt: Date.now(),
      acknowledged: false,
      original: null,
      source: payload.message ?? null,
    };
    this.interactions.set(payload.token, interaction);
    this.dispatch('INTERACTION_CREATE', payload);
    const callbackPath = `/api/v10/interactions/${payload.id}/${payload.token}/callback`;
    return {
      id: payload.id,
      token: payload.token,
      callback: this.waitForRequest((r) => r.method === 'POST' && r.path === callbackPath),
    };
  }

  /** Runs a slash command as a member would and resolves with the engine's interaction callback. */
  async runCommand(name, { guildId = this.guilds[0].id, channelId = this.guilds[0].channels[0].id } = {}) {
    const id = snowflake();
    const token = `interaction-${id}`;
    const command = [...this.commands.values()].find((c) => c.name === name && c.guild_id === guildId);
    return this.sendInteraction({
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
    }).callback;
  }

  /** Resolves with the first recorded REST request, past or future, that `test` accepts. */
  waitForRequest(test) {
    const seen = this.requests.find(test);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve) => this.#waiters.push({ test, resolve }));
  }

  /** Resolves with the first message, past or future (edits included), that `test` accepts. */
  waitForMessage(test) {
    const seen = this.messages.find(test);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve) => this.#messageWaiters.push({ test, resolve }));
  }

  /**
   * Calls whose path matches `pattern` wait, taken but not carried out nor answered, until the answered
   * function is called; it resolves once every held call has been answered. A held call that its
   * sender gives up on is marked `abandoned`.
   */
  holdRoute(pattern) {
    let release;
    const held = { pattern, released: new Promise((resolve) => (release = resolve)), answered: [] };
    this.#heldRoutes.push(held);
    return () => {
      this.#heldRoutes = this.#heldRoutes.filter((other) => other !== held);
      release();
      return Promise.all(held.answered);
    };
  }

  /** The next request whose path matches `pattern` is answered 429 with a wait of `retryAfter` seconds. */
  rateLimitOnce(pattern, retryAfter = 1) {
    this.#oneTimeAnswers.push({ pattern, retryAfter });
  }

  /** The next request whose path matches `pattern` gets `refusal` ({ status, body }), as Discord may refuse for its own reasons. */
  refuseOnce(pattern, refusal) {
    this.#oneTimeAnswers.push({ pattern, refusal });
  }

  /**
   * The next answer on a route whose path matches `pattern` reaches the bot broken: `{ status, text }`
   * is sent as it is, labelled JSON unless `type` names another type, in place of carrying the call out
   * (a proxy's page, a refusal cut short); with `{ stalled: true }`, a 200's head comes and its body
   * stops in the middle, the connection left open; with `{ cut: true }`, the call is carried out and
   * its answer cut in the middle.
   */
  breakAnswerOnce(pattern, broken) {
    this.#oneTimeAnswers.push({ pattern, broken });
  }

  /** A message in a channel, as Discord stores it; `record: false` keeps it out of `messages`. */
  storeMessage(channelId, body, { record = true, author = this.botUser } = {}) {
    const message = {
      id: snowflake(),
      channel_id: channelId,
      guild_id: this.guilds[0].id,
      author,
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
    if (record) {
      this.messages.push(message);
      this.messageChanged(message);
    }
    return message;
  }

  /** Applies an edit to a stored message; only the fields given change, the flags stay. */
  editMessage(message, body) {
    for (const key of ['content', 'embeds', 'components'])
      if (body[key] !== undefined && body[key] !== null) message[key] = body[key];
    message.edited_timestamp = new Date().toISOString();
    this.messageChanged(message);
    return message;
  }

  messageChanged(message) {
    this.#messageWaiters = this.#messageWaiters.filter(
      (waiter) => !(waiter.test(message) && (waiter.resolve(message), true)),
    );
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
    const path = url.pathname.replace(/^\/api\/v10/, '');
    const headers = { 'content-type': 'application/json', ...rateLimitHeaders(req.method, path) };
    let cut = false;
    const reply = (status, value) => {
      if (status >= 400 && value) this.refusals.push({ method: req.method, path, status, body: value });
      res.writeHead(status, headers);
      const text = value === undefined ? '' : JSON.stringify(value);
      res.end(cut ? text.slice(0, Math.floor(text.length / 2)) : text);
    };
    const auth = req.headers.authorization ?? '';
    if (!/^\/api\/v10\/(interactions|webhooks)\//.test(url.pathname) && !this.tokens.has(auth.replace(/^Bot /, ''))) {
      reply(401, { message: '401: Unauthorized', code: 0 });
      return;
    }
    let parsed;
    try {
      parsed = body ? JSON.parse(body) : null;
    } catch {
      reply(400, { message: 'The request body contains invalid JSON.', code: 50109 });
      return;
    }
    const entry = { method: req.method, path: url.pathname, query: url.searchParams, body: parsed, at: Date.now() };
    this.#record(entry);
    if (this.silentRoutes.some((pattern) => pattern.test(path))) return;
    if (this.garbledRoutes.some((pattern) => pattern.test(path))) {
      req.socket.end('garbled\r\n\r\n');
      return;
    }
    // Only a held call waits: any other is carried out in the turn that recorded it, as tests expect.
    const held = this.#heldRoutes.find(({ pattern }) => pattern.test(path));
    if (held) {
      held.answered.push(new Promise((resolve) => res.once('close', resolve)));
      res.once('close', () => (entry.abandoned = !res.writableFinished));
      await held.released;
    }
    const limited = this.#oneTimeAnswers.findIndex(({ pattern }) => pattern.test(path));
    if (limited >= 0) {
      const [{ retryAfter, refusal, broken }] = this.#oneTimeAnswers.splice(limited, 1);
      if (broken?.cut) {
        cut = true;
      } else if (broken?.stalled) {
        res.writeHead(200, headers);
        res.write('{"id":');
        return;
      } else if (broken) {
        if (broken.type) headers['content-type'] = broken.type;
        res.writeHead(broken.status, headers);
        res.end(broken.text);
        return;
      } else if (refusal) {
        reply(refusal.status, refusal.body);
        return;
      } else {
        Object.assign(headers, {
          'retry-after': String(Math.ceil(retryAfter)),
          'x-ratelimit-remaining': '0',
          'x-ratelimit-reset-after': String(retryAfter),
          'x-ratelimit-scope': 'user',
        });
        reply(429, { message: 'You are being rate limited.', retry_after: retryAfter, global: false });
        return;
      }
    }
    const noContent = () => {
      delete headers['content-type'];
      res.writeHead(204, headers);
      res.end();
    };
    const answer = (outcome) => {
      if (outcome?.status === 204) noContent();
      else if (outcome?.status) reply(outcome.status, outcome.body);
      return true;
    };
    let match;
    if (req.method === 'GET' && path === '/gateway/bot') {
      reply(200, {
        url: this.gatewayUrl,
        shards: this.recommendedShards,
        session_start_limit: { total: 1000, remaining: 1000, reset_after: 0, max_concurrency: this.maxConcurrency },
      });
    } else if ((match = path.match(/^\/applications\/(\d+)\/guilds\/(\d+)\/commands$/)) && req.method === 'POST') {
      const refused = judgeCommand(entry.body, { create: true }) ?? this.#commandCountRefusal(match[2], entry.body);
      if (refused) answer(refused);
      else reply(201, this.#saveCommand(match[1], match[2], entry.body));
    } else if ((match = path.match(/^\/applications\/(\d+)\/guilds\/(\d+)\/commands$/)) && req.method === 'GET') {
      reply(
        200,
        [...this.commands.values()].filter((c) => c.guild_id === match[2]),
      );
    } else if ((match = path.match(/^\/interactions\/(\d+)\/([^/]+)\/callback$/)) && req.method === 'POST') {
      const outcome = this.#answerInteraction(match[1], match[2], entry);
      if (outcome) answer(outcome);
      else noContent();
    } else if ((match = path.match(/^\/webhooks\/(\d+)\/([^/]+)(?:\/messages\/(@original|%40original|\d+))?$/))) {
      answer(this.#interactionWebhook(req.method, match[2], match[3], entry));
    } else if (!(await this.routeMore(req.method, path, entry, reply, res))) {
      reply(404, { message: 'Unknown route', code: 0 });
    }
  }

  /** Extensions answer more routes here; true when answered. */
  async routeMore() {
    return false;
  }

  #commandCountRefusal(guildId, body) {
    const existing = [...this.commands.values()].filter((c) => c.guild_id === guildId);
    if (existing.some((c) => c.name === body.name)) return null;
    return existing.filter((c) => c.type === (body.type ?? 1)).length >= GUILD_COMMANDS_MAX
      ? REFUSALS.tooManyCommands()
      : null;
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
      contexts: body.contexts ?? null,
      dm_permission: body.dm_permission ?? true,
    };
    this.commands.set(command.id, command);
    return command;
  }

  /** The first answer of an interaction: once only, within three seconds of the interaction, as it reached Discord. */
  #answerInteraction(id, token, entry) {
    const interaction = this.interactions.get(token);
    if (!interaction || interaction.id !== id || entry.at - interaction.sentAt > INTERACTION_ANSWER_MS)
      return REFUSALS.unknownInteraction();
    if (interaction.acknowledged) return REFUSALS.alreadyAcknowledged();
    const refused = judgeCallback(entry.body);
    if (refused) return refused;
    const { type, data } = entry.body;
    if ((type === 4 || type === 7) && data && isEmptyMessage({ ...(type === 7 ? interaction.source : {}), ...data }))
      return REFUSALS.emptyMessage();
    if (type === 4 && !data) return REFUSALS.emptyMessage();
    interaction.acknowledged = true;
    interaction.answeredAt = Date.now();
    if (type === 4 || type === 5) {
      interaction.original = this.storeMessage(
        interaction.channelId,
        { ...(data ?? {}), flags: (data?.flags ?? 0) & EPHEMERAL },
        { record: type === 4 },
      );
      interaction.deferred = type === 5;
      entry.message = interaction.original;
    } else if (type === 7 && interaction.source) {
      const stored = this.messages.find((m) => m.id === interaction.source.id) ?? interaction.source;
      entry.message = this.editMessage(stored, data ?? {});
    } else if (type === 9) {
      interaction.modal = data;
    }
    return null;
  }

  /** Follow-ups and edits of an interaction's messages, with its token. */
  #interactionWebhook(method, token, messageId, entry) {
    const interaction = this.interactions.get(token);
    if (!interaction || Date.now() - interaction.sentAt > INTERACTION_TOKEN_MS) return REFUSALS.unknownInteraction();
    if (!interaction.acknowledged) return REFUSALS.unknownMessage();
    const body = entry.body ?? {};
    if (method === 'POST' && !messageId) {
      const refused = judgeMessage('webhookCreate', body) ?? (isEmptyMessage(body) ? REFUSALS.emptyMessage() : null);
      if (refused) return refused;
      entry.message = this.storeMessage(interaction.channelId, { ...body, flags: (body.flags ?? 0) & EPHEMERAL });
      return { status: 200, body: entry.message };
    }
    const original = messageId === '@original' || messageId === '%40original';
    const target = original
      ? interaction.original
      : this.messages.find((m) => m.id === messageId && m.channel_id === interaction.channelId);
    if (!target) return REFUSALS.unknownMessage();
    if (method === 'GET') return { status: 200, body: target };
    if (method === 'DELETE') {
      this.messages = this.messages.filter((m) => m !== target);
      return { status: 204 };
    }
    if (method !== 'PATCH') return { status: 405, body: { message: '405: Method Not Allowed', code: 0 } };
    const refused =
      judgeMessage('webhookEdit', body) ??
      (isEmptyMessage({ ...target, ...withoutNulls(body) }) ? REFUSALS.emptyMessage() : null);
    if (refused) return refused;
    if (original && interaction.deferred && !this.messages.includes(target)) {
      // The deferred answer shows once it is first edited.
      Object.assign(target, {
        content: body.content ?? '',
        embeds: body.embeds ?? [],
        components: body.components ?? [],
      });
      this.messages.push(target);
      this.messageChanged(target);
    } else {
      this.editMessage(target, body);
    }
    entry.message = target;
    return { status: 200, body: target };
  }

  // ---- Gateway ------------------------------------------------------------------------------------

  #accept(ws) {
    if (this.#held) {
      this.#heldSockets.add(ws);
      ws.on('close', () => this.#heldSockets.delete(ws));
      return;
    }
    this.#hello(ws);
  }

  #hello(ws) {
    if (ws.readyState !== ws.OPEN) return;
    this.connectionsOpened += 1;
    this.#sockets.add(ws);
    ws.on('close', () => this.#sockets.delete(ws));
    ws.on('message', (data) => this.#onPayload(ws, JSON.parse(String(data))));
    ws.send(JSON.stringify({ op: 10, d: { heartbeat_interval: this.heartbeatIntervalMs } }));
  }

  #onPayload(ws, payload) {
    switch (payload.op) {
      case 1:
        if (this.acknowledgeHeartbeats) this.#acknowledge(ws);
        break;
      case 2:
        this.#identify(ws, payload.d);
        break;
      case 6:
        this.resumes += 1;
        this.#resume(ws, payload.d);
        break;
      default:
        break;
    }
  }

  #acknowledge(ws) {
    const lag = this.heartbeatLagMs.get(ws.session?.shard[0]) ?? 0;
    const ack = () => ws.readyState === ws.OPEN && ws.send(JSON.stringify({ op: 11 }));
    if (lag > 0) setTimeout(ack, lag);
    else ack();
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
    const shard = identify.shard ?? [0, 1];
    const [shardId, shardCount] = shard;
    if (!Number.isInteger(shardId) || !Number.isInteger(shardCount) || shardId < 0 || shardId >= shardCount) {
      ws.close(4010, 'Invalid shard.');
      return;
    }
    if (this.guildsOfShard(shard).length >= SESSION_GUILDS_MAX) {
      ws.close(4011, 'Sharding required.');
      return;
    }
    this.#identified.push({ intents: identify.intents, shard });
    if (this.#readyHeld?.(shardId)) {
      this.#readyWaiting.set(ws, { intents: identify.intents, shard });
      ws.on('close', () => this.#readyWaiting.delete(ws));
      return;
    }
    this.#ready(ws, { intents: identify.intents, shard });
  }

  #ready(ws, { intents, shard }) {
    const sessionId = snowflake();
    ws.session = { id: sessionId, sequence: 0, intents, shard, socket: ws, sent: [] };
    this.#sessions.set(sessionId, ws.session);
    const guilds = this.guildsOfShard(shard);
    this.#send(ws.session, 'READY', {
      v: 10,
      user: this.botUser,
      guilds: guilds.map((g) => ({ id: g.id, unavailable: true })),
      session_id: sessionId,
      resume_gateway_url: this.gatewayUrl,
      shard,
      application: { id: this.applicationId, flags: 0 },
    });
    if (intents & GUILDS_INTENT)
      for (const guild of guilds) this.#send(ws.session, 'GUILD_CREATE', this.#guildPayload(guild));
  }

  #resume(ws, resume) {
    const session = this.#sessions.get(resume.session_id);
    if (!session || !this.tokens.has(resume.token) || !this.#canReplay(session, resume.seq ?? 0)) {
      if (session) this.#sessions.delete(session.id);
      ws.send(JSON.stringify({ op: 9, d: false }));
      return;
    }
    ws.session = session;
    session.socket = ws;
    for (const { sequence, frame } of session.sent) if (sequence > resume.seq) ws.send(frame);
    this.#send(session, 'RESUMED', {});
  }

  /**
   * Whether the session still keeps every dispatch after `seq`: past that, as Discord, it cannot be
   * resumed and the client must identify again, rather than resume with events missing.
   */
  #canReplay(session, seq) {
    return seq >= (session.sent[0]?.sequence ?? session.sequence + 1) - 1;
  }

  /** Sends a dispatch on the session's connection, if open, and keeps it for a resume. */
  #send(session, type, data) {
    session.sequence += 1;
    const frame = JSON.stringify({ op: 0, t: type, s: session.sequence, d: data });
    session.sent.push({ sequence: session.sequence, frame });
    if (session.sent.length > SESSION_REPLAY_MAX) session.sent.shift();
    if (session.socket.readyState === session.socket.OPEN) session.socket.send(frame);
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
      features: guild.features ?? [],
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
      channels: guild.channels.map((channel) => ({
        guild_id: guild.id,
        permission_overwrites: [],
        parent_id: null,
        ...channel,
      })),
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

function withoutNulls(body) {
  return Object.fromEntries(Object.entries(body).filter(([, value]) => value !== null && value !== undefined));
}

/** Discord's rate-limit headers of a route: a bucket per route and a window that is never used up here. */
function rateLimitHeaders(method, path) {
  const route = path.replace(/\/(\d{16,})/g, (whole, _id, offset) =>
    /\/(channels|guilds|webhooks)$/.test(path.slice(0, offset)) ? whole : '/:id',
  );
  return {
    'x-ratelimit-limit': String(RATE_LIMIT_WINDOW),
    'x-ratelimit-remaining': String(RATE_LIMIT_WINDOW - 1),
    'x-ratelimit-reset': String((Date.now() + 1000) / 1000),
    'x-ratelimit-reset-after': '1',
    'x-ratelimit-bucket': createHash('sha1').update(`${method} ${route}`).digest('hex').slice(0, 16),
  };
}
