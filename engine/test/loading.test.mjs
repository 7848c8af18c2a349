import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { DiscordStandIn } from './support/discord-standin.mjs';
import { EngineProcess, temporaryFolder } from './support/engine-process.mjs';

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
