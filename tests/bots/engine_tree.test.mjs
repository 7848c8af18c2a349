// The engine as the build lays it out beside the program: the shipped runtime runs
// resources/engine.cjs, which finds the rest of the engine beside it, and a bot starts.
import assert from 'node:assert/strict';
import { cpSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { DiscordStandIn } from '../../engine/test/support/discord-standin.mjs';
import { EngineProcess, temporaryFolder } from '../../engine/test/support/engine-process.mjs';

test(
  'the built resources run an engine whose bot connects, from wherever the tree is installed',
  { timeout: 120_000 },
  async (t) => {
    const discord = await new DiscordStandIn().listen();
    t.after(() => discord.close());
    const resources = join(temporaryFolder(t), 'resources');
    cpSync(process.env.VORLANE_RESOURCES, resources, { recursive: true });

    const engine = EngineProcess.launch(t, {
      runtime: join(resources, 'runtime', 'node'),
      script: join(resources, 'engine.cjs'),
      environment: discord.environment(),
    });
    const start = { action: 'start', token: discord.token, applicationId: discord.applicationId, memberEvents: false };
    assert.equal((await engine.request(start)).ok, true);
    const connected = await engine.waitForStatus(
      (status) => status.status === 'connected' || status.status === 'error',
    );
    assert.equal(connected.status, 'connected', JSON.stringify(connected.logs));
    assert.equal(await engine.close(), 0);
  },
);
