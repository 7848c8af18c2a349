import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { DiscordStandIn, fakeToken } from './support/discord-standin.mjs';
import { EngineProcess } from './support/engine-process.mjs';

async function setUp(t) {
  const discord = await new DiscordStandIn().listen();
  t.after(() => discord.close());
  const engine = EngineProcess.launch(t, { environment: discord.environment() });
  return { discord, engine };
}

function startRequest(discord, overrides = {}) {
  return {
    action: 'start',
    token: discord.token,
    applicationId: discord.applicationId,
    memberEvents: false,
    ...overrides,
  };
}

test('start connects the bot, status reports it, stop disconnects and the engine keeps answering', async (t) => {
  const { discord, engine } = await setUp(t);
  const started = await engine.request(startRequest(discord));
  assert.equal(started.ok, true);
  assert.ok(['connecting', 'connected'].includes(started.data.status));
  assert.ok(started.data.startedAt);

  const connected = await engine.waitForStatus((s) => s.status === 'connected' && s.latency !== null);
  assert.deepEqual(connected.identity, { id: discord.botUser.id, name: 'VorlaneTest', avatar: null });
  assert.deepEqual(connected.guilds, [{ id: '300000000000000001', name: 'Serveur de test', memberCount: 42 }]);
  assert.equal(connected.logs.at(-1).message, 'Bot connecté en tant que VorlaneTest.');
  assert.ok(!JSON.stringify(connected).includes(discord.token), 'no token in the status');

  const stopped = await engine.request({ action: 'stop' });
  assert.equal(stopped.data.status, 'stopped');
  assert.equal(stopped.data.logs.at(-1).message, 'Bot arrêté.');
  assert.deepEqual(stopped.data.guilds, []);
  await discord.waitForConnectionCount(0);
  assert.equal((await engine.request({ action: 'status' })).data.status, 'stopped');
  assert.equal(engine.lines.length, engine.requestLines, 'discord.js printed nothing on standard output');
});

test('start answers connecting without waiting for a gateway that is slow to greet', async (t) => {
  const { discord, engine } = await setUp(t);
  discord.holdConnections();
  const started = await engine.request(startRequest(discord));
  assert.equal(started.data.status, 'connecting');
  assert.equal(started.data.logs.at(-1).message, 'Démarrage du bot : connexion à Discord…');
  discord.releaseConnections();
  await engine.waitForStatus((s) => s.status === 'connected');
});

test('a start that Discord refuses ends in error with a French message and no token anywhere', async (t) => {
  const { discord, engine } = await setUp(t);
  const refusedToken = fakeToken('199999999999999999', 'Gbad00', 'refused-token-refused-token-000');
  const cases = [
    [{ token: refusedToken }, 'Discord a refusé le token du bot. Vérifiez-le dans la configuration.'],
    [
      { applicationId: '200000000000000009' },
      'Ce token appartient à une autre application Discord que celle configurée.',
    ],
  ];
  for (const [overrides, message] of cases) {
    await engine.request(startRequest(discord, overrides));
    const status = await engine.waitForStatus((s) => s.status === 'error');
    assert.deepEqual([status.logs.at(-1).level, status.logs.at(-1).message], ['error', message]);
    assert.ok(!JSON.stringify(status).includes(overrides.token ?? discord.token));
    const relayed = await engine.request({ action: 'listWorkflows', guildId: '300000000000000001' });
    assert.deepEqual(
      relayed,
      { ok: false, error: 'Démarrez le bot une première fois avant de configurer ses serveurs.' },
      'a failed start is no start',
    );
  }
  await discord.waitForConnectionCount(0);
});

test('member events are asked only when memberEvents is true, and a refusal is explained', async (t) => {
  const { discord, engine } = await setUp(t);
  discord.memberIntentAllowed = false;
  await engine.request(startRequest(discord, { memberEvents: true }));
  const status = await engine.waitForStatus((s) => s.status === 'error');
  assert.match(status.logs.at(-1).message, /^Discord refuse les événements de membres/);

  await engine.request(startRequest(discord, { memberEvents: false }));
  await engine.waitForStatus((s) => s.status === 'connected');
});

test('a dropped gateway connection goes through reconnecting and back to connected', async (t) => {
  const { discord, engine } = await setUp(t);
  await engine.request(startRequest(discord));
  await engine.waitForStatus((s) => s.status === 'connected');
  discord.holdConnections();
  discord.dropConnections();
  const reconnecting = await engine.waitForStatus((s) => s.status === 'reconnecting');
  assert.equal(reconnecting.logs.at(-1).message, 'Connexion à Discord interrompue : reconnexion en cours…');
  discord.releaseConnections();
  const back = await engine.waitForStatus((s) => s.status === 'connected');
  assert.equal(back.logs.at(-1).message, 'Connexion à Discord rétablie.');
});

test('the gateway asks to reconnect, invalidates the session or misses a heartbeat acknowledgement: the bot comes back', async (t) => {
  const { discord, engine } = await setUp(t);
  await engine.request(startRequest(discord));
  await engine.waitForStatus((s) => s.status === 'connected');
  assert.deepEqual(discord.identifiedIntents(), [1], 'servers only, no member events unless asked');
  const disturbances = [
    ['opcode 7', () => discord.requestReconnect()],
    ['opcode 9', () => discord.invalidateSessions()],
    ['missed acknowledgement', () => (discord.acknowledgeHeartbeats = false)],
  ];
  for (const [what, disturb] of disturbances) {
    const opened = discord.connectionsOpened;
    disturb();
    while (discord.connectionsOpened === opened) await new Promise((resolve) => setTimeout(resolve, 20));
    discord.acknowledgeHeartbeats = true;
    await engine.waitForStatus((s) => s.status === 'connected');
    assert.equal((await discord.runCommand('ping')).body.type, 4, `${what}: interactions are answered again`);
  }
  assert.ok(discord.identifiedIntents().length >= 2, 'an invalidated session identifies again');
});

test('publishPing publishes /ping on the server and /ping answers with the latency and is counted', async (t) => {
  const { discord, engine } = await setUp(t);
  const refused = await engine.request({ action: 'publishPing', guildId: '300000000000000001' });
  assert.equal(refused.ok, false);
  assert.equal(refused.error, 'Le bot doit être connecté à Discord pour cette action.');
  assert.equal(refused.data.status, 'stopped');

  await engine.request(startRequest(discord));
  await engine.waitForStatus((s) => s.status === 'connected' && s.latency !== null);
  const published = await engine.request({ action: 'publishPing', guildId: '300000000000000001' });
  assert.equal(published.ok, true);
  assert.deepEqual(published.data.publishedGuilds, ['300000000000000001']);
  assert.equal(published.data.logs.at(-1).message, 'Commande /ping publiée sur Serveur de test.');
  const command = await discord.waitForRequest(
    (r) => r.method === 'POST' && r.path.endsWith('/guilds/300000000000000001/commands'),
  );
  assert.equal(command.body.name, 'ping');

  const callback = await discord.runCommand('ping');
  assert.equal(callback.body.type, 4);
  assert.match(callback.body.data.content, /^Pong ! Latence : \d+ ms\.$/);
  const counted = await engine.waitForStatus((s) => s.pingCount === 1);
  assert.equal(counted.logs.at(-1).message, '/ping utilisé par membre.');

  const absent = await engine.request({ action: 'publishPing', guildId: '399999999999999999' });
  assert.equal(absent.error, 'Le bot n’est pas présent sur ce serveur.');
});

// Generous bound on the answer to a start or a stop: well below the program's 50 seconds, far above
// the few seconds that these answers take.
const ANSWER_BOUND_MS = 10_000;
// After the stand-in lets a held connection go, how long a client that was not ended would take to
// open a new connection and log in again (discord.js retries after half a second).
const SETTLE_MS = 1500;

function answeredWithin(engine, request, ms) {
  let timer;
  const late = new Promise((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${request.action} unanswered after ${ms} ms`)), ms);
  });
  return Promise.race([engine.request(request), late]).finally(() => clearTimeout(timer));
}

/** The ways a bot reaches each connection state on the stand-in. */
const CONNECTION_STATES = [
  ['stopped', async () => {}],
  [
    'connecting, no HELLO yet',
    async ({ discord, engine }) => {
      discord.holdConnections();
      await engine.request(startRequest(discord));
      await discord.waitForConnectionCount(1);
    },
  ],
  [
    'connecting, READY held back',
    async ({ discord, engine }) => {
      discord.holdReady();
      await engine.request(startRequest(discord));
      while (discord.identifiedIntents().length === 0) await delay(10);
    },
  ],
  [
    'connected',
    async ({ discord, engine }) => {
      await engine.request(startRequest(discord));
      await engine.waitForStatus((s) => s.status === 'connected');
    },
  ],
  [
    'reconnecting',
    async ({ discord, engine }) => {
      await engine.request(startRequest(discord));
      await engine.waitForStatus((s) => s.status === 'connected');
      discord.holdConnections();
      discord.dropConnections();
      await engine.waitForStatus((s) => s.status === 'reconnecting');
      await discord.waitForConnectionCount(1);
    },
  ],
  [
    'error',
    async ({ discord, engine }) => {
      await engine.request(startRequest(discord, { token: fakeToken('199999999999999999', 'Gbad00', 'x'.repeat(30)) }));
      await engine.waitForStatus((s) => s.status === 'error');
    },
  ],
];

test(
  'start and stop answer promptly in every connection state and leave no other connection behind',
  { concurrency: 3 },
  (t) => {
    for (const [state, reach] of CONNECTION_STATES) {
      for (const action of ['stop', 'start']) {
        t.test(`${action} while ${state}`, async (t) => {
          const bot = await setUp(t);
          const { discord, engine } = bot;
          await reach(bot);
          const logins = () => discord.identifiedIntents().length + discord.resumes;
          const loginsBefore = logins();

          const request = action === 'stop' ? { action: 'stop' } : startRequest(discord);
          const answer = await answeredWithin(engine, request, ANSWER_BOUND_MS);
          assert.equal(answer.ok, true, answer.error);
          discord.releaseConnections();
          discord.releaseReady();
          if (action === 'start') await engine.waitForStatus((s) => s.status === 'connected');
          else assert.equal(answer.data.status, 'stopped');
          await delay(SETTLE_MS);

          const expected = action === 'start' ? 1 : 0;
          assert.equal(discord.connectionCount(), expected, 'open gateway connections');
          assert.equal(logins() - loginsBefore, expected, 'IDENTIFYs and RESUMEs since the request');
          assert.equal(
            (await engine.request({ action: 'status' })).data.status,
            action === 'start' ? 'connected' : 'stopped',
          );
        });
      }
    }
  },
);
