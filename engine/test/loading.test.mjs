import assert from 'node:assert/strict';
import { cpSync, existsSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fillDisk, lockDatabase, smallDisk } from './support/sqlite-files.mjs';
import { DiscordStandIn } from './support/discord-standin.mjs';
import { ENGINE_SCRIPT, EngineProcess, temporaryFolder } from './support/engine-process.mjs';

/** The files of Node's compile cache under `cacheHome`: one for each of the bundles that engine.cjs loads. */
function cachedBundles(cacheHome) {
  const folder = join(cacheHome, 'app.vorlane.client', 'engine');
  if (!existsSync(folder)) return [];
  return readdirSync(folder).flatMap((version) => readdirSync(join(folder, version)));
}

async function startBot(engine, discord) {
  const start = { action: 'start', token: discord.token, applicationId: discord.applicationId, memberEvents: false };
  assert.equal((await engine.request(start)).ok, true);
  await engine.waitForStatus((status) => status.status === 'connected');
}

async function kill(engine) {
  engine.child.kill('SIGKILL');
  await engine.exited;
}

test('the bundles loaded when needed are cached per user, outside the data folder, even though the program kills its engines', async (t) => {
  const discord = await new DiscordStandIn().listen();
  t.after(() => discord.close());
  const cacheHome = temporaryFolder(t);
  const dataFolder = temporaryFolder(t);
  const environment = { ...discord.environment(), XDG_CACHE_HOME: cacheHome };

  const stopped = EngineProcess.launch(t, { dataFolder, environment });
  assert.equal((await stopped.request({ action: 'status' })).data.status, 'stopped');
  await kill(stopped);
  assert.deepEqual(cachedBundles(cacheHome), [], 'an engine that only reported its status loaded nothing more');
  assert.equal(statSync(join(cacheHome, 'app.vorlane.client')).mode & 0o777, 0o700);

  const running = EngineProcess.launch(t, { dataFolder, environment });
  await startBot(running, discord);
  await kill(running);
  assert.equal(cachedBundles(cacheHome).length, 2, 'the features and discord.js, once a bot has started');
  assert.ok(
    readdirSync(dataFolder).every((name) => name.startsWith('engine.db')),
    'nothing but the databases in the data folder',
  );
});

test('without a usable cache folder the engine works the same, compiling its code at every start', async (t) => {
  const discord = await new DiscordStandIn().listen();
  t.after(() => discord.close());
  const home = temporaryFolder(t);
  const notAFolder = join(temporaryFolder(t), 'cache');
  writeFileSync(notAFolder, '');
  const cases = [
    [
      'a relative XDG_CACHE_HOME falls back to ~/.cache',
      { XDG_CACHE_HOME: 'cache', HOME: home },
      () => cachedBundles(join(home, '.cache')).length === 2,
    ],
    ['a cache folder that cannot be made', { XDG_CACHE_HOME: notAFolder }, () => statSync(notAFolder).isFile()],
  ];
  for (const [name, folders, cacheAsExpected] of cases) {
    const engine = EngineProcess.launch(t, { environment: { ...discord.environment(), ...folders } });
    await startBot(engine, discord);
    assert.equal((await engine.request({ action: 'listWorkflows', guildId: '300000000000000001' })).ok, true, name);
    await kill(engine);
    assert.ok(cacheAsExpected(), name);
  }
});

/** A copy of the built engine in which `file` is missing or damaged; `repair()` puts it back. */
function engineCopy(t, file, damage) {
  const folder = temporaryFolder(t);
  cpSync(dirname(ENGINE_SCRIPT), folder, { recursive: true });
  const path = join(folder, file);
  const good = readFileSync(path);
  if (damage === 'missing') rmSync(path);
  else writeFileSync(path, good.subarray(0, good.length / 2));
  return { script: join(folder, 'engine.cjs'), repair: () => writeFileSync(path, good) };
}

const BUNDLE_CASES = [
  ['engine-features.cjs', 'missing', ['start', 'stop', 'publishPing']],
  ['engine-features.cjs', 'damaged', ['start', 'stop', 'publishPing']],
  ['engine-discord.cjs', 'missing', ['start']],
  ['engine-discord.cjs', 'damaged', ['start']],
];

test(
  'a bundle that cannot load is an error in the status, in French, and the next request loads it again',
  { concurrency: 2 },
  (t) => {
    for (const [file, damage, refusedActions] of BUNDLE_CASES) {
      t.test(`${file} ${damage}`, async (t) => {
        const discord = await new DiscordStandIn().listen();
        t.after(() => discord.close());
        const { script, repair } = engineCopy(t, file, damage);
        const engine = EngineProcess.launch(t, { script, environment: discord.environment() });
        const message = `Impossible de charger ${file}. Vérifiez l’installation et le build du moteur.`;
        const requests = {
          start: { action: 'start', token: discord.token, applicationId: discord.applicationId, memberEvents: false },
          stop: { action: 'stop' },
          publishPing: { action: 'publishPing', guildId: '300000000000000001' },
        };
        for (const action of refusedActions) {
          const reply = await engine.request(requests[action]);
          assert.deepEqual([reply.ok, reply.error, reply.data?.status], [false, message, 'error'], action);
          assert.equal(reply.data.logs.at(-1).message, message, action);
        }
        const status = (await engine.request({ action: 'status' })).data;
        assert.deepEqual([status.status, status.logs.at(-1).message], ['error', message]);

        repair();
        await startBot(engine, discord);
      });
    }
  },
);

test(
  'a first load that fails on engine.db is an error in French, and the next request loads again once the database takes writes',
  { timeout: 60_000 },
  async (t) => {
    const cases = [
      {
        name: 'database held by another program',
        dataFolder: () => temporaryFolder(t),
        block: (engine) => lockDatabase(engine.databasePath),
        error: 'Base occupée : réessayez dans un instant.',
      },
      {
        name: 'full disk',
        dataFolder: () => smallDisk(t),
        block: (engine) => fillDisk(engine.dataFolder),
        error: 'Enregistrement impossible : disque plein.',
      },
    ];
    for (const { name, dataFolder, block, error } of cases) {
      const folder = dataFolder();
      if (!folder) {
        t.diagnostic(`${name} not checked: this process may not mount a small file system`);
        continue;
      }
      const discord = await new DiscordStandIn().listen();
      t.after(() => discord.close());
      const engine = EngineProcess.launch(t, { dataFolder: folder, environment: discord.environment() });
      assert.equal((await engine.request({ action: 'status' })).data.status, 'stopped', name);

      const release = block(engine);
      const start = {
        action: 'start',
        token: discord.token,
        applicationId: discord.applicationId,
        memberEvents: false,
      };
      const refused = await engine.request(start);
      release();
      assert.deepEqual([refused.ok, refused.error, refused.data?.status], [false, error, 'error'], name);
      assert.equal(refused.data.logs.at(-1).message, error, name);

      // A later request loads what failed: the status no longer reports the failure.
      await engine.request({ action: 'databaseStatus', guildId: '300000000000000001' });
      assert.equal((await engine.request({ action: 'status' })).data.status, 'stopped', name);

      await startBot(engine, discord);
      assert.equal((await engine.request({ action: 'listWorkflows', guildId: '300000000000000001' })).ok, true, name);
      // What the failed load had begun is not hooked twice: each /ping gets one answer.
      for (let runs = 1; runs <= 2; runs += 1) {
        assert.equal((await discord.runCommand('ping')).body.type, 4, name);
        await engine.waitForStatus((status) => status.pingCount === runs);
      }
      const answers = discord.requests.filter((r) => r.method === 'POST' && r.path.endsWith('/callback'));
      assert.equal(answers.length, 2, name);
    }
  },
);
