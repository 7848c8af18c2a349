// The bot's connection to Discord: one discord.js client at a time, with as many gateway sessions
// (shards) as Discord recommends, its state as the interface sees it (stopped, connecting, connected,
// reconnecting, error) and the identity and servers of all its shards.
// Features that work on Discord (the /ping command, and more later) subscribe to `events`: 'client'
// is emitted with every new client before it logs in, 'retired' with a client let go (stopped,
// replaced or failed), before its connections close: what a feature still does for it ends then.

import { EventEmitter } from 'node:events';
import { setTimeout as delay } from 'node:timers/promises';
import { loadDiscordLibrary } from '../loading/bundles.js';
import { refuse } from '../protocol/reply.js';
import { BotSession } from './bot-session.js';
import { Gateway } from './gateway.js';

// How long `start` waits for an early outcome (a refused token, a quick ready) before answering.
const START_ANSWER_WAIT_MS = 2500;
// How often the client's idle rate-limit handlers are let go.
const IDLE_HANDLER_SWEEP_MS = 60_000;

const MEMBER_EVENTS_REFUSED =
  'Discord refuse les événements de membres : activez l’intent « Server Members » du bot dans le portail développeur, ou désactivez les événements de membres.';
const TOKEN_REFUSED = 'Discord a refusé le token du bot. Vérifiez-le dans la configuration.';
const WRONG_APPLICATION = 'Ce token appartient à une autre application Discord que celle configurée.';

export class BotRuntime {
  events = new EventEmitter();
  state = 'stopped';
  /**
   * Application id of the bot, known once Discord has confirmed a start with it: data actions need a
   * bot that connected at least once.
   * @type {string | null}
   */
  applicationId = null;
  #startingApplicationId = null;
  memberEvents = false;
  /** @type {string | null} */
  startedAt = null;
  /** @type {{ id: string, name: string, avatar: string | null } | null} */
  identity = null;
  /** @type {import('discord.js').Client | null} */
  client = null;
  /** The session of `client`, under which everything done for it runs. */
  session = /** @type {BotSession | null} */ (null);
  /** The gateway connections of `client`. */
  #gateway = /** @type {Gateway | null} */ (null);
  #generation = 0;
  #log;
  #endpoints;
  #changed;
  /** The state that a failure of the engine itself replaced, while that failure is the state shown. */
  #stateBeforeFailure = /** @type {string | null} */ (null);

  constructor({ log, endpoints, changed }) {
    this.#log = log;
    this.#endpoints = endpoints;
    this.#changed = changed;
  }

  async start({ token, applicationId, memberEvents = false }) {
    const generation = ++this.#generation;
    this.#startingApplicationId = applicationId;
    if (applicationId !== this.applicationId) this.applicationId = null;
    this.memberEvents = memberEvents;
    this.startedAt = new Date().toISOString();
    this.identity = null;
    this.#log.hide(token);
    // Connecting from now on, while the previous client closes too: nothing acts on Discord meanwhile.
    this.#setState('connecting');
    this.#log.info('Démarrage du bot : connexion à Discord…');
    await this.#dropClient();

    let client;
    try {
      ({ client, gateway: this.#gateway, session: this.session } = await this.#createClient(generation));
    } catch (error) {
      // Nothing connects; the refusal is logged with the answer to the start.
      if (generation === this.#generation) this.#setState('error');
      throw error;
    }
    this.client = client;
    this.events.emit('client', client);
    const login = client.login(token).then(
      () => {},
      (error) => this.#fail(generation, describeLoginError(error), error),
    );
    await Promise.race([login, delay(START_ANSWER_WAIT_MS)]);
  }

  async stop() {
    if (!this.client && this.state === 'stopped') {
      this.#log.info('Le bot est déjà arrêté.');
      return;
    }
    this.#generation += 1;
    // Stopped from the moment the client is let go, while Discord closes the connection: nothing
    // acts on Discord during that wait, as after it.
    this.#setState('stopped');
    await this.#dropClient();
    this.#log.info('Bot arrêté.');
  }

  /** A failure of the engine itself while no bot runs (a part of it that cannot load): an error state. */
  failOutsideDiscord(message) {
    if (this.client) return;
    const before = this.#stateBeforeFailure ?? this.state;
    this.#setState('error');
    this.#stateBeforeFailure = before;
    this.#log.error(message);
  }

  /** The part of the engine that could not load has loaded since: its error gives way to the state before it. */
  recoveredOutsideDiscord() {
    if (this.#stateBeforeFailure) this.#setState(this.#stateBeforeFailure);
  }

  /** The client of a connected bot, or a refusal naming what the user must do. */
  connectedClient() {
    if (this.state !== 'connected' || !this.client) refuse('Le bot doit être connecté à Discord pour cette action.');
    return this.client;
  }

  /** The worst latency of the shards, the one the members of some servers live with; null until each has one. */
  latency() {
    if (this.state !== 'connected' || !this.client) return null;
    const pings = this.client.ws.shards.map((shard) => shard.ping);
    if (pings.length === 0 || !pings.every((ping) => ping >= 0)) return null;
    return Math.round(Math.max(...pings));
  }

  guilds() {
    if (!this.client || (this.state !== 'connected' && this.state !== 'reconnecting')) return [];
    return this.client.guilds.cache.map((guild) => ({
      id: guild.id,
      name: guild.name,
      memberCount: guild.memberCount ?? 0,
    }));
  }

  async #createClient(generation) {
    const libraries = await loadDiscordLibrary();
    const { Client, Events, GatewayIntentBits, Partials, Status } = libraries.discord;
    const gateway = new Gateway(libraries);
    const intents = [GatewayIntentBits.Guilds];
    if (this.memberEvents) intents.push(GatewayIntentBits.GuildMembers);
    const client = new Client({
      intents,
      // The shard count that Discord recommends, every shard in this process: Discord refuses a single
      // session to a bot in 2,500 servers or more.
      shards: 'auto',
      // Member events also arrive for members the bot never saw (a departure, a screening passed).
      partials: [Partials.GuildMember, Partials.User],
      // Every interaction answered makes a rate-limit handler of its own (its token is part of the
      // route): let the idle ones go each minute rather than each hour.
      rest: { api: this.#endpoints.api, cdn: this.#endpoints.cdn, handlerSweepInterval: IDLE_HANDLER_SWEEP_MS },
      ws: gateway.clientOptions(),
    });
    const session = new BotSession(client);
    const current = () => generation === this.#generation;
    const touch = () => current() && this.#changed();

    client.on(Events.ClientReady, (ready) => {
      if (!current()) return;
      if (ready.application?.id && ready.application.id !== this.#startingApplicationId) {
        this.#fail(generation, WRONG_APPLICATION);
        return;
      }
      this.applicationId = this.#startingApplicationId;
      this.identity = { id: ready.user.id, name: ready.user.username, avatar: ready.user.avatarURL() };
      this.#setState('connected');
      this.#log.info(`Bot connecté en tant que ${ready.user.username}.`);
    });
    // Connected while every shard is ready; reconnecting from the first shard that loses its session
    // until the last one is back.
    client.on(Events.ShardReconnecting, () => {
      if (!current() || this.state !== 'connected') return;
      this.#setState('reconnecting');
      this.#log.warn('Connexion à Discord interrompue : reconnexion en cours…');
    });
    const restored = () => {
      if (!current() || this.state !== 'reconnecting') return;
      if (!client.ws.shards.every((shard) => shard.status === Status.Ready)) return;
      this.#setState('connected');
      this.#log.info('Connexion à Discord rétablie.');
    };
    client.on(Events.ShardResume, restored);
    client.on(Events.ShardReady, restored);
    // A shard that Discord closes for good ends the bot and every other shard with it: its servers
    // would be left without the bot.
    client.on(Events.ShardDisconnect, (event) => {
      if (current()) this.#fail(generation, describeCloseCode(event.code));
    });
    client.on(Events.Invalidated, () => {
      if (current()) this.#fail(generation, 'Session Discord invalidée : redémarrez le bot.');
    });
    client.on(Events.Error, (error) => {
      if (current()) this.#log.error(`Erreur Discord : ${error.message}`);
    });
    for (const event of /** @type {const} */ ([
      Events.GuildCreate,
      Events.GuildDelete,
      Events.GuildUpdate,
      Events.GuildMemberAdd,
      Events.GuildMemberRemove,
    ])) {
      client.on(event, touch);
    }
    return { client, gateway, session };
  }

  #fail(generation, message, cause) {
    if (generation !== this.#generation) return;
    this.#generation += 1;
    if (cause?.message && !message.includes(cause.message))
      process.stderr.write(`${this.#log.redact(cause.stack ?? cause.message)}\n`);
    this.#setState('error');
    this.#log.error(message);
    this.#dropClient();
  }

  async #dropClient() {
    const client = this.client;
    const gateway = this.#gateway;
    const session = this.session;
    this.client = null;
    this.#gateway = null;
    this.session = null;
    if (!client || !gateway || !session) return;
    client.removeAllListeners();
    client.on('error', () => {});
    // Nothing of this client reaches Discord or engine.db any more: neither the calls queued in its
    // routes nor the runs and waits that the features keep for it.
    session.end();
    this.events.emit('retired', client);
    await gateway.retire(client);
  }

  #setState(state) {
    this.#stateBeforeFailure = null;
    this.state = state;
    this.#changed();
  }
}

function describeLoginError(error) {
  if (error?.code === 'TokenInvalid' || error?.status === 401) return TOKEN_REFUSED;
  if (error?.code === 'DisallowedIntents') return MEMBER_EVENTS_REFUSED;
  return 'Connexion à Discord impossible. Vérifiez la connexion Internet puis redémarrez le bot.';
}

function describeCloseCode(code) {
  switch (code) {
    case 4004:
      return TOKEN_REFUSED;
    case 4014:
      return MEMBER_EVENTS_REFUSED;
    case 4013:
      return 'Discord refuse les intentions demandées par le bot.';
    default:
      return `Connexion à Discord fermée par Discord (code ${code}). Redémarrez le bot.`;
  }
}
