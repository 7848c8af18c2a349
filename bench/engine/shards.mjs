// Benchmark of a bot in 10,000 servers, split among the shards that the Discord stand-in recommends:
// the time from `start` to a status that reads `connected` with every server listed, and the private
// memory of the engine then, against a bare discord.js client with `shards: 'auto'` on the same
// stand-in (from the line that starts it to its ready event, discord.js's load included on both
// sides), each on a stand-in of its own. The stand-in lets every shard identify at once (max_concurrency = the shard count), so that
// the figures measure the clients rather than Discord's five seconds between two IDENTIFYs.
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/shards.mjs [rounds]`.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { DiscordStandIn, manyGuilds } from '../../engine/test/support/discord-standin.mjs';
import { EngineProcess, temporaryFolder } from '../../engine/test/support/engine-process.mjs';
import { loadAverage } from '../support/engine-bot.mjs';
import { privateMebibytes } from '../support/process-memory.mjs';

const ROUNDS = Number(process.argv[2] ?? 3);
const SERVERS = 10_000;
const SHARDS = 10;
const IDLE_WAIT_MS = 2000;
// Discord's heartbeat interval: the stand-in's own half second would count a client busy with its
// 10,000 servers for more than that as a dead connection.
const DISCORD_HEARTBEAT_MS = 41_250;
const STATUS_POLL_MS = 20;
const BARE_CLIENT = fileURLToPath(new URL('./bare-discord-client.cjs', import.meta.url));
const cleanups = [];

async function standIn() {
  const discord = await new DiscordStandIn().listen();
  discord.guilds = manyGuilds(SERVERS, { botUserId: discord.botUser.id });
  discord.recommendedShards = SHARDS;
  discord.maxConcurrency = SHARDS;
  discord.heartbeatIntervalMs = DISCORD_HEARTBEAT_MS;
  return discord;
}

const since = (started) => Number(process.hrtime.bigint() - started) / 1e6;

function checkShards(discord) {
  const identified = discord.identifiedShards().map(([id]) => id);
  if (identified.length !== SHARDS || new Set(identified).size !== SHARDS)
    throw new Error(`shards identified: ${JSON.stringify(discord.identifiedShards())}`);
}

async function engineRound() {
  const discord = await standIn();
  const engine = new EngineProcess({
    dataFolder: temporaryFolder({ after: (fn) => cleanups.push(fn) }),
    environment: discord.environment(),
  });
  await engine.request({ action: 'status' });
  const started = process.hrtime.bigint();
  await engine.request({ action: 'start', token: discord.token, applicationId: discord.applicationId });
  for (;;) {
    const { data } = await engine.request({ action: 'status' });
    if (data.status === 'error') throw new Error(data.logs.at(-1).message);
    if (data.status === 'connected' && data.guilds.length === SERVERS) break;
    await delay(STATUS_POLL_MS);
  }
  const connectMs = since(started);
  checkShards(discord);
  await delay(IDLE_WAIT_MS);
  const memory = privateMebibytes(engine.child.pid);
  await engine.close();
  await discord.close();
  return { connectMs, memory };
}

async function bareRound() {
  const discord = await standIn();
  const child = spawn(process.execPath, [BARE_CLIENT], {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { PATH: process.env.PATH, BARE_DISCORD_API: discord.apiUrl },
  });
  const lines = createInterface({ input: child.stdout });
  const started = process.hrtime.bigint();
  child.stdin.write(`${discord.token}\n`);
  const [line] = await once(lines, 'line');
  const connectMs = since(started);
  if (line !== `ready ${SERVERS}`) throw new Error(`bare client: ${line}`);
  checkShards(discord);
  await delay(IDLE_WAIT_MS);
  const memory = privateMebibytes(child.pid);
  child.kill();
  await once(child, 'exit');
  await discord.close();
  return { connectMs, memory };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const loadBefore = loadAverage();
const rounds = { engine: [], bare: [] };
for (let i = 0; i < ROUNDS; i += 1) {
  rounds.bare.push(await bareRound());
  rounds.engine.push(await engineRound());
}
for (const cleanup of cleanups) cleanup();

const figure = (side, key) => median(rounds[side].map((round) => round[key]));
console.log(`${SERVERS} servers, ${SHARDS} shards, ${ROUNDS} rounds alternating; ${loadBefore} → ${loadAverage()}`);
console.log(
  `start to connected, every server listed, engine:  ${figure('engine', 'connectMs').toFixed(0)} ms (median)`,
);
console.log(`login to ready, bare discord.js client:           ${figure('bare', 'connectMs').toFixed(0)} ms (median)`);
console.log(`private memory once connected, engine:            ${figure('engine', 'memory').toFixed(1)} MiB (median)`);
console.log(`private memory once ready, bare discord.js client: ${figure('bare', 'memory').toFixed(1)} MiB (median)`);
