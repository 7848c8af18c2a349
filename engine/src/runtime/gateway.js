// The gateway connections of one bot client, which the engine can end for good at once.
//
// discord.js ends a connection with a close handshake that may never settle while the connection
// waits for Discord's HELLO or READY, and the connection that gave up waiting opens a new one by
// itself and logs in again with the token. So each client gets this sharding strategy: its shards
// ask it before every connection and every IDENTIFY, and once the client is retired the answer is to
// wait for ever. Retiring closes what is open, cleanly when Discord answers within a second, by force
// otherwise, and does not wait for the rest of discord.js's destroy.

import { setTimeout as delay } from 'node:timers/promises';

// How long a retired client's connections may take to close cleanly before they are cut.
const CLEAN_CLOSE_WAIT_MS = 1000;

/** A promise that never settles: what a retired shard waits on. */
const never = () => new Promise(() => {});

/**
 * Rejects when `signal` aborts (at once if it did already), as a shard expects of an IDENTIFY it stops
 * waiting for: a shard may be closed while it waits for its turn to identify.
 */
const untilAborted = (signal) =>
  new Promise((_resolve, reject) => {
    if (signal.aborted) reject(signal.reason);
    else signal.addEventListener('abort', () => reject(signal.reason), { once: true });
  });

export class Gateway {
  #retired = false;
  /** @type {Set<import('@discordjs/ws').WebSocketShard>} */
  #shards = new Set();
  #libraries;

  /** @param {Awaited<ReturnType<typeof import('../loading/bundles.js').loadDiscordLibrary>>} libraries */
  constructor(libraries) {
    this.#libraries = libraries;
  }

  /** The `ws` options of the client this gateway serves. */
  clientOptions() {
    return {
      buildStrategy: (/** @type {import('@discordjs/ws').WebSocketManager} */ manager) => this.#strategy(manager),
    };
  }

  /**
   * Ends the client's connections: no connection, IDENTIFY or RESUME from it after this, and none of
   * its connections open once this resolves.
   * @param {import('discord.js').Client} client
   */
  async retire(client) {
    this.#retired = true;
    const sockets = [...this.#shards].map(socketOf).filter((socket) => socket !== null);
    // The close handshake is all that is waited for: the rest of discord.js's destroy may never
    // settle, and a client that never finished logging in may fail to close.
    client.destroy().catch(() => {});
    await Promise.race([Promise.all(sockets.map(closed)), delay(CLEAN_CLOSE_WAIT_MS)]);
    for (const socket of sockets) cut(socket);
  }

  /**
   * discord.js's simple strategy (every shard in this process), with shards that ask this gateway.
   * @param {import('@discordjs/ws').WebSocketManager} manager
   * @returns {import('@discordjs/ws').IShardingStrategy}
   */
  #strategy(manager) {
    const { Collection } = this.#libraries.discord;
    const { SimpleContextFetchingStrategy, WebSocketShard, WebSocketShardEvents, managerToFetchingStrategyOptions } =
      this.#libraries.gateway;
    const retired = () => this.#retired;
    const everyShard = this.#shards;
    class GatedContext extends SimpleContextFetchingStrategy {
      // Every connection, the first or a renewed one, begins with this question.
      async retrieveSessionInfo(/** @type {number} */ shardId) {
        if (retired()) return never();
        return super.retrieveSessionInfo(shardId);
      }

      async waitForIdentify(/** @type {number} */ shardId, /** @type {AbortSignal} */ signal) {
        await super.waitForIdentify(shardId, signal);
        if (retired()) await untilAborted(signal);
      }
    }

    /** @type {Map<number, import('@discordjs/ws').WebSocketShard>} */
    const shards = new Map();
    return {
      async spawn(shardIds) {
        const options = await managerToFetchingStrategyOptions(manager);
        for (const shardId of shardIds) {
          const shard = new WebSocketShard(new GatedContext(manager, options), shardId);
          for (const event of Object.values(WebSocketShardEvents)) {
            shard.on(event, (/** @type {object} */ payload) => manager.emit(event, { ...payload, shardId }));
          }
          shards.set(shardId, shard);
          everyShard.add(shard);
        }
      },
      async connect() {
        await Promise.all([...shards.values()].map((shard) => shard.connect()));
      },
      async destroy(options) {
        const ending = [...shards.values()];
        shards.clear();
        await Promise.all(ending.map((shard) => shard.destroy(options)));
      },
      async send(shardId, payload) {
        const shard = shards.get(shardId);
        if (!shard) throw new RangeError(`Shard ${shardId} not found`);
        return shard.send(payload);
      },
      async fetchStatus() {
        // discord.js's Collection, a newer release of the one the gateway library types its answer with.
        const statuses = new Collection([...shards].map(([shardId, shard]) => [shardId, shard.status]));
        return /** @type {any} */ (statuses);
      },
    };
  }
}

/**
 * A shard's socket, open, opening or closed; the shard's own field, which discord.js does not expose.
 * @returns {import('ws').WebSocket | null}
 */
function socketOf(shard) {
  return (
    /** @type {{ connection?: import('ws').WebSocket | null }} */ (/** @type {unknown} */ (shard)).connection ?? null
  );
}

function closed(/** @type {import('ws').WebSocket} */ socket) {
  return socket.readyState === socket.CLOSED
    ? Promise.resolve()
    : new Promise((resolve) => socket.once('close', resolve));
}

/**
 * Ends a socket that did not close in time. discord.js closes only a socket whose handshake is over:
 * one still opening would open later with nobody reading it.
 */
function cut(/** @type {import('ws').WebSocket} */ socket) {
  if (socket.readyState === socket.CLOSED) return;
  socket.on('error', () => {}); // cutting a socket still opening reports an error
  socket.terminate();
}
