// Benchmark of `stop` in each connection state of a bot: one engine on the Discord stand-in, which can
// hold a connection before its HELLO and hold READY back. Reports the time from the request to its
// answer, median and worst, per state. A stop while Discord has not answered waits at most a second
// for the connection to close cleanly before cutting it: that second is the expected figure there.
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/stop.mjs [rounds]`.

import { loadavg } from 'node:os';
import { setTimeout as delay } from 'node:timers/promises';
import { DiscordStandIn } from '../../engine/test/support/discord-standin.mjs';
import { EngineProcess, temporaryFolder } from '../../engine/test/support/engine-process.mjs';

const ROUNDS = Number(process.argv[2] ?? 5);
const cleanups = [];

const discord = await new DiscordStandIn().listen();
const engine = new EngineProcess({
  dataFolder: temporaryFolder({ after: (fn) => cleanups.push(fn) }),
  environment: discord.environment(),
});
const start = { action: 'start', token: discord.token, applicationId: discord.applicationId, memberEvents: false };
const connected = () => engine.waitForStatus((status) => status.status === 'connected');

const states = [
  [
    'connecting, no HELLO yet',
    async () => {
      discord.holdConnections();
      await engine.request(start);
    },
  ],
  [
    'connecting, READY held back',
    async () => {
      discord.holdReady();
      const identified = discord.identifiedIntents().length;
      await engine.request(start);
      while (discord.identifiedIntents().length === identified) await delay(5);
    },
  ],
  [
    'connected',
    async () => {
      await engine.request(start);
      await connected();
    },
  ],
  [
    'reconnecting',
    async () => {
      await engine.request(start);
      await connected();
      discord.holdConnections();
      discord.dropConnections();
      await engine.waitForStatus((status) => status.status === 'reconnecting');
    },
  ],
];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = loadavg()[0];
console.log(`rounds: ${ROUNDS} per state; load average ${load.toFixed(1)}`);
for (const [state, reach] of states) {
  const times = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await reach();
    const began = process.hrtime.bigint();
    const answer = await engine.request({ action: 'stop' });
    times.push(Number(process.hrtime.bigint() - began) / 1e6);
    if (answer.data.status !== 'stopped') throw new Error(`stop while ${state}: ${answer.data.status}`);
    discord.releaseConnections();
    discord.releaseReady();
    await discord.waitForConnectionCount(0);
  }
  console.log(
    `stop while ${`${state}:`.padEnd(30)} ${median(times).toFixed(0)} ms (median), worst ${Math.max(...times).toFixed(0)} ms`,
  );
}

await engine.close();
await discord.close();
for (const cleanup of cleanups) cleanup();
