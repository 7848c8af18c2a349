// A bot in 2,500 servers or more must split them among several gateway sessions (shards): the engine
// runs the count that Discord recommends, all in its one process, serves the servers of every shard
// and ends every shard on a stop or a fatal close.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { ADMIN_ROLE, ANNOUNCES, CATEGORY, DiscordGuild, GENERAL, GUILD_ID } from './support/discord-guild.mjs';
import { DiscordStandIn, manyGuilds, shardOf } from './support/discord-standin.mjs';
import { EngineProcess } from './support/engine-process.mjs';

// After the stand-in lets a held connection go or a shard was told to go, how long a shard that was
// not ended would take to open a new connection and log in again (discord.js retries after half a second).
const SETTLE_MS = 1500;
// Generous bounds, so that a shard that never comes fails its test rather than hanging the suite.
const BOUND = { timeout: 120_000 };
const CASES_AT_ONCE = { ...BOUND, concurrency: 3 };

async function setUp(t, { servers, shards, maxConcurrency = shards }) {
  const discord = await new DiscordStandIn().listen();
  t.after(() => discord.close());
  serve(discord, { servers, shards, maxConcurrency });
  const engine = EngineProcess.launch(t, { environment: discord.environment() });
  return { discord, engine };
}

// Discord's heartbeat interval. The stand-in's own half second suits a few servers, but a client busy
// with thousands of them on a loaded machine may read an acknowledgement later than that, and then
// rightly takes its connection for dead and opens another.
const DISCORD_HEARTBEAT_MS = 41_250;
const MANY_SERVERS = 1000;

/** The stand-in's bot is in `servers` servers, and Discord recommends `shards` shards. */
function serve(discord, { servers, shards, maxConcurrency = shards }) {
  discord.guilds = manyGuilds(servers, { botUserId: discord.botUser.id });
  discord.recommendedShards = shards;
  discord.maxConcurrency = maxConcurrency;
  if (servers >= MANY_SERVERS) discord.heartbeatIntervalMs = DISCORD_HEARTBEAT_MS;
}

const start = (discord) => ({
  action: 'start',
  token: discord.token,
  applicationId: discord.applicationId,
  memberEvents: false,
});

/**
 * Waits until the bot is connected, and its latency measured unless told not to (Discord's own
 * heartbeat interval measures it only after tens of seconds); fails at once on an error.
 */
async function connected(engine, { measured = true } = {}) {
  const status = await engine.waitForStatus(
    (s) => (s.status === 'connected' && (s.latency !== null || !measured)) || s.status === 'error',
  );
  assert.equal(status.status, 'connected', status.logs.at(-1)?.message);
  return status;
}

const everyShard = (count) => Array.from({ length: count }, (_, id) => [id, count]);
const logins = (discord) => discord.identifiedShards().length + discord.resumes;

/** After a stop or a fatal close: no connection left and none opened or logged in since, once settled. */
async function noShardLeft(discord) {
  await discord.waitForConnectionCount(0);
  const loginsBefore = logins(discord);
  const openedBefore = discord.connectionsOpened;
  await delay(SETTLE_MS);
  assert.equal(discord.connectionCount(), 0, 'open gateway connections');
  assert.equal(logins(discord), loginsBefore, 'IDENTIFYs and RESUMEs after the end');
  assert.equal(discord.connectionsOpened, openedBefore, 'connections opened after the end');
}

test(
  'a bot in thousands of servers runs the recommended shards, serves every server and stops every shard',
  BOUND,
  async (t) => {
    const { discord, engine } = await setUp(t, { servers: 3000, shards: 2 });
    // The bot grows between two starts: Discord then recommends one more shard.
    for (const [servers, shards] of [
      [3000, 2],
      [6000, 3],
    ]) {
      serve(discord, { servers, shards });
      const identifiedBefore = discord.identifiedShards().length;
      await engine.request(start(discord));
      const status = await connected(engine, { measured: false });

      assert.deepEqual(
        discord
          .identifiedShards()
          .slice(identifiedBefore)
          .sort(([a], [b]) => a - b),
        everyShard(shards),
        `${servers} servers: each shard identified once`,
      );
      assert.equal(status.guilds.length, servers, 'the servers of every shard are listed');
      assert.deepEqual(new Set(status.guilds.map((g) => g.id)), new Set(discord.guilds.map((g) => g.id)));

      const lastShard = discord.guilds.findLast((g) => shardOf(g.id, shards) === shards - 1);
      const published = await engine.request({ action: 'publishPing', guildId: lastShard.id });
      assert.equal(published.ok, true, published.error);
      const callback = await discord.runCommand('ping', { guildId: lastShard.id, channelId: lastShard.channels[0].id });
      assert.match(
        callback.body.data.content,
        /^Pong ! Latence (: \d+ ms|en cours de mesure)\.$/,
        'a command of the last shard is answered',
      );

      const stopped = await engine.request({ action: 'stop' });
      assert.equal(stopped.data.status, 'stopped');
      await noShardLeft(discord);
    }
  },
);

// Discord lets most bots identify one shard every five seconds: a shard may wait that long for its turn.
const IDENTIFY_TURN_MS = 5000;

test('a stop while one shard is ready and another is not ends both for good', CASES_AT_ONCE, (t) => {
  const cases = [
    [
      'the other waits for its turn to identify',
      1,
      async ({ discord, engine }) => {
        await engine.request(start(discord));
        while (discord.identifiedShards().length === 0) await delay(10);
        await discord.waitForConnectionCount(2);
        return 'connecting';
      },
      // Past its turn, the second shard still does not identify.
      () => delay(IDENTIFY_TURN_MS),
    ],
    [
      'the other identified, its READY held back',
      2,
      async ({ discord, engine }) => {
        discord.holdReady(1);
        await engine.request(start(discord));
        while (discord.identifiedShards().length < 2) await delay(10);
        return 'connecting';
      },
      async (discord) => discord.releaseReady(),
    ],
    [
      'the other reconnecting, no HELLO yet',
      2,
      async ({ discord, engine }) => {
        await engine.request(start(discord));
        await connected(engine);
        discord.holdConnections();
        discord.dropConnections(1);
        await engine.waitForStatus((s) => s.status === 'reconnecting');
        await discord.waitForConnectionCount(2);
        return 'reconnecting';
      },
      async (discord) => discord.releaseConnections(),
    ],
  ];
  for (const [what, maxConcurrency, reach, afterwards] of cases) {
    t.test(what, async (t) => {
      const bot = await setUp(t, { servers: 40, shards: 2, maxConcurrency });
      const { discord, engine } = bot;
      const expected = await reach(bot);
      assert.equal((await engine.request({ action: 'status' })).data.status, expected, 'not every shard is ready');
      const loginsBefore = logins(discord);

      const stopped = await engine.request({ action: 'stop' });
      assert.equal(stopped.data.status, 'stopped');
      await noShardLeft(discord);
      await afterwards(discord);
      await delay(SETTLE_MS);
      assert.equal(logins(discord), loginsBefore, 'no IDENTIFY or RESUME after the stop');
      assert.equal(discord.connectionCount(), 0);
    });
  }
});

test(
  'the bot reads reconnecting while any shard reconnects, and connected once every shard is back',
  BOUND,
  async (t) => {
    const { discord, engine } = await setUp(t, { servers: 40, shards: 3 });
    // Discord's own pace: a loaded machine that reads an acknowledgement late must not make an
    // outage of its own, which the log would rightly tell.
    discord.heartbeatIntervalMs = DISCORD_HEARTBEAT_MS;
    await engine.request(start(discord));
    await connected(engine, { measured: false });

    // Every session must identify again; the last shard's READY is slow to come.
    discord.holdReady(2);
    const identified = discord.identifiedShards().length;
    discord.invalidateSessions();
    while (discord.identifiedShards().length < identified + 3) await delay(10);
    await delay(SETTLE_MS);
    const waiting = (await engine.request({ action: 'status' })).data;
    assert.equal(waiting.status, 'reconnecting', 'two shards back, one still reconnecting');
    assert.equal(waiting.guilds.length, 40, 'the servers stay listed');

    discord.releaseReady();
    const back = await connected(engine, { measured: false });
    const messages = back.logs.map((entry) => entry.message);
    const count = (text) => messages.filter((message) => message === text).length;
    assert.equal(count('Connexion à Discord interrompue : reconnexion en cours…'), 1, 'one outage, one line');
    assert.equal(count('Connexion à Discord rétablie.'), 1);
  },
);

test('a start while every shard is connected ends them all and runs the count recommended now', BOUND, async (t) => {
  const { discord, engine } = await setUp(t, { servers: 40, shards: 2 });
  await engine.request(start(discord));
  await connected(engine);
  discord.recommendedShards = 3;
  discord.maxConcurrency = 3;
  const loginsBefore = logins(discord);
  const identified = discord.identifiedShards().length;

  await engine.request(start(discord));
  await connected(engine);
  await delay(SETTLE_MS);
  assert.equal(discord.connectionCount(), 3, 'the new shards only');
  assert.deepEqual(
    discord
      .identifiedShards()
      .slice(identified)
      .sort(([a], [b]) => a - b),
    everyShard(3),
  );
  assert.equal(logins(discord) - loginsBefore, 3, 'the old shards did not log in again');
});

// How late the slow shard's heartbeats are acknowledged. discord.js stamps a heartbeat once it has
// handed it to the connection, so on a loaded machine a latency may be measured short of this by
// the time the engine waited for the processor in between: the latency awaited is well below it,
// and well above what another shard's or the shards' average would read.
const SLOW_SHARD_LAG_MS = 1200;

test('the latency shown is that of the slowest shard', BOUND, async (t) => {
  const { discord, engine } = await setUp(t, { servers: 40, shards: 3 });
  // A pace at which the late acknowledgements are never taken for a dead connection.
  discord.heartbeatIntervalMs = 3 * SLOW_SHARD_LAG_MS;
  discord.heartbeatLagMs.set(1, SLOW_SHARD_LAG_MS);
  await engine.request(start(discord));
  await connected(engine);
  // A shard's first heartbeat may leave before its session is known, and be acknowledged at once.
  const status = await engine.waitForStatus((s) => s.latency >= (SLOW_SHARD_LAG_MS * 2) / 3);
  assert.equal(status.status, 'connected');
});

test('a shard closed for good by Discord ends every shard in error', CASES_AT_ONCE, (t) => {
  const cases = [
    [
      'the bot grew past what its shards may carry (4011)',
      (discord) => serve(discord, { servers: 6000, shards: 3 }),
      'Connexion à Discord fermée par Discord (code 4011). Redémarrez le bot.',
      // A new start asks Discord again and splits the servers among the three shards it now recommends.
      3,
    ],
    [
      'the token was reset (4004)',
      (discord) => discord.tokens.clear(),
      'Discord a refusé le token du bot. Vérifiez-le dans la configuration.',
      null,
    ],
  ];
  for (const [what, change, message, shardsOnRestart] of cases) {
    t.test(what, async (t) => {
      const { discord, engine } = await setUp(t, { servers: 3000, shards: 2 });
      const token = discord.token;
      await engine.request(start(discord));
      await connected(engine, { measured: false });

      change(discord);
      discord.invalidateSessions({ shardId: 1 });
      const failed = await engine.waitForStatus((s) => s.status === 'error');
      assert.equal(failed.logs.at(-1).message, message, what);
      assert.deepEqual(failed.guilds, []);
      assert.ok(!JSON.stringify(failed).includes(token), 'no token in the status');
      await noShardLeft(discord);
      if (shardsOnRestart === null) return;

      const identified = discord.identifiedShards().length;
      await engine.request(start(discord));
      const restarted = await connected(engine, { measured: false });
      assert.equal(restarted.guilds.length, discord.guilds.length);
      const shards = discord.identifiedShards().slice(identified);
      assert.deepEqual(
        shards.sort(([a], [b]) => a - b),
        everyShard(shardsOnRestart),
      );
    });
  }
});

test('modules, tickets and schedules act in a server of a shard other than the first', BOUND, async (t) => {
  const discord = await new DiscordGuild().listen();
  t.after(() => discord.close());
  discord.guilds.push(...manyGuilds(40, { botUserId: discord.botUser.id }));
  discord.recommendedShards = 4;
  discord.maxConcurrency = 4;
  assert.equal(shardOf(GUILD_ID, 4), 2, 'the test server is on the third shard');
  const engine = EngineProcess.launch(t, { environment: discord.environment() });
  await engine.request({ ...start(discord), memberEvents: true });
  await connected(engine);
  const act = (action, keys = {}) => engine.result({ action, guildId: GUILD_ID, ...keys });

  const config = await act('loadModules');
  await act('saveModules', {
    config: {
      ...config,
      welcome: { ...config.welcome, enabled: true, channelId: GENERAL, text: 'Salut {username}', embed: false },
    },
  });
  discord.memberJoins({ id: '400000000000000055', username: 'nouveau' });
  await discord.waitForMessage((m) => m.channel_id === GENERAL && m.content === 'Salut nouveau');

  await act('saveSchedule', {
    schedule: {
      name: 'Rappel',
      channelId: ANNOUNCES,
      text: 'Rappel du soir',
      intervalMinutes: 0,
      enabled: true,
      nextAt: new Date(Date.now() - 1000).toISOString(),
    },
  });
  await discord.waitForMessage((m) => m.channel_id === ANNOUNCES && m.content === 'Rappel du soir');

  await act('saveTickets', {
    config: {
      enabled: true,
      panelChannelId: ANNOUNCES,
      categoryId: CATEGORY,
      supportRoleIds: [ADMIN_ROLE],
      title: 'Support',
      text: 'Ouvrez un ticket.',
      buttonLabel: 'Ouvrir un ticket',
      welcome: 'Bienvenue dans votre ticket.',
      maxOpenPerMember: 1,
    },
  });
  await act('publishTicketPanel');
  const panel = discord.messages.find((m) => m.channel_id === ANNOUNCES && m.components.length > 0);
  discord.click(panel.components[0].components[0].custom_id);
  await discord.waitForMessage((m) => m.content.startsWith('Votre ticket est ouvert'));
});

test(
  'a schedule due while another shard reconnects, or while a stop waits for every shard to close, is sent once the bot is back',
  BOUND,
  async (t) => {
    const discord = await new DiscordGuild().listen();
    t.after(() => discord.close());
    discord.guilds.push(...manyGuilds(40, { botUserId: discord.botUser.id }));
    discord.recommendedShards = 4;
    discord.maxConcurrency = 4;
    const engine = EngineProcess.launch(t, { environment: discord.environment() });
    await engine.request(start(discord));
    await connected(engine);
    const act = (action, keys = {}) => engine.result({ action, guildId: GUILD_ID, ...keys });
    const due = (text) => ({
      schedule: {
        name: text,
        channelId: ANNOUNCES,
        text,
        intervalMinutes: 0,
        enabled: true,
        nextAt: new Date(Date.now() - 1000).toISOString(),
      },
    });
    const lastStatus = async (text) => (await act('listSchedules')).find((s) => s.name === text).lastStatus ?? '';
    const finished = async (text) => {
      for (;;) {
        const status = await lastStatus(text);
        if (status !== '' && status !== 'Envoi en cours…') return status;
        await delay(25);
      }
    };

    // The test server's shard stays ready; the first shard is back only when let through.
    discord.holdConnections();
    discord.dropConnections(0);
    await engine.waitForStatus((s) => s.status === 'reconnecting');
    await act('saveSchedule', due('Pendant la reconnexion'));
    await delay(SETTLE_MS);
    assert.equal(await lastStatus('Pendant la reconnexion'), '', 'nothing attempted while a shard reconnects');
    discord.releaseConnections();
    assert.match(await finished('Pendant la reconnexion'), /^Envoyé le /);

    // Discord takes its time to close every shard: the stop waits its whole second.
    discord.holdCloseHandshakes();
    // Saved just before the stop, so that it falls due during the stop's wait.
    const saved = act('saveSchedule', due('Pendant l’arrêt'));
    const stopping = engine.request({ action: 'stop' });
    await saved;
    const stopped = await stopping;
    assert.equal(stopped.data.status, 'stopped');
    assert.doesNotMatch(await lastStatus('Pendant l’arrêt'), /^Échec/, 'nothing attempted while stopped');
    await engine.request(start(discord));
    await connected(engine, { measured: false });
    assert.match(await finished('Pendant l’arrêt'), /^Envoyé le /);
    assert.equal(discord.messages.filter((m) => m.content.startsWith('Pendant')).length, 2);
  },
);
