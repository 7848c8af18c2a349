// Benchmark of the bot engine process: `status` exchanges per second over its pipes, one request at
// a time as the program sends them, and its resident memory idle and with one connected bot.
// Targets: at least 10,000 status exchanges per second; under 80 MB resident while idle.

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { DiscordStandIn } from '../../engine/test/support/discord-standin.mjs';
import { ENGINE_SCRIPT, temporaryFolder } from '../../engine/test/support/engine-process.mjs';

const EXCHANGES = 50_000;
const cleanups = [];
const STATUS = '{"action":"status"}\n';

function residentMegabytes(pid) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((l) => l.startsWith('VmRSS:'));
  return Number(line.match(/(\d+)/)[1]) / 1024;
}

/** A lean client: one request line out, one reply line back, as the program exchanges them. */
function launch(environment) {
  const dataFolder = temporaryFolder({ after: (fn) => cleanups.push(fn) });
  const child = spawn(process.execPath, [ENGINE_SCRIPT, '--restricted', join(dataFolder, 'engine.db')], {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { PATH: process.env.PATH, ...environment },
  });
  let pending = [];
  let buffer = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, end);
      buffer = buffer.slice(end + 1);
      pending.shift()(line);
    }
  });
  const exchange = (text) =>
    new Promise((resolve) => {
      pending.push(resolve);
      child.stdin.write(text);
    });
  const request = async (value) => JSON.parse(await exchange(JSON.stringify(value) + '\n'));
  return { child, exchange, request };
}

async function statusRate(engine) {
  for (let i = 0; i < 2_000; i += 1) await engine.exchange(STATUS);
  const started = process.hrtime.bigint();
  for (let i = 0; i < EXCHANGES; i += 1) await engine.exchange(STATUS);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  return EXCHANGES / seconds;
}

async function waitForStatus(engine, status) {
  while ((await engine.request({ action: 'status' })).data.status !== status)
    await new Promise((r) => setTimeout(r, 20));
}

const discord = await new DiscordStandIn().listen();
const engine = launch(discord.environment());

await engine.request({ action: 'status' });
await new Promise((resolve) => setTimeout(resolve, 1000));
const idleMemory = residentMegabytes(engine.child.pid);
const idleRate = await statusRate(engine);

const start = { action: 'start', token: discord.token, applicationId: discord.applicationId, memberEvents: false };
await engine.request(start);
await waitForStatus(engine, 'connected');
await new Promise((resolve) => setTimeout(resolve, 1000));
const connectedMemory = residentMegabytes(engine.child.pid);
const connectedRate = await statusRate(engine);
const afterLoadMemory = residentMegabytes(engine.child.pid);
const reply = JSON.parse(await engine.exchange(STATUS));

console.log(`status exchanges per second, bot stopped:   ${idleRate.toFixed(0)} (target >= 10000)`);
console.log(
  `status exchanges per second, bot connected: ${connectedRate.toFixed(0)} (target >= 10000; reply of ${JSON.stringify(reply).length} bytes)`,
);
console.log(`resident memory idle:                       ${idleMemory.toFixed(1)} MB (target < 80)`);
console.log(`resident memory, one connected bot:         ${connectedMemory.toFixed(1)} MB`);
console.log(`resident memory after the status runs:      ${afterLoadMemory.toFixed(1)} MB`);

engine.child.stdin.end();
await new Promise((resolve) => engine.child.on('exit', resolve));
await discord.close();
for (const cleanup of cleanups) cleanup();
