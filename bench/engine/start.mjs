// Benchmark of the engine's start: the time from spawning `node engine.cjs --restricted <data>/engine.db`
// to its first status reply, against a bare `node` of the same binary that answers one line, launched
// alternately; the private memory of an idle engine (and of the bare node, for scale); and, for what
// an engine loads only when first needed, the time of the first request beyond the status (`stop`).
// Targets: spawn to first reply under 1.5× the bare node; idle private memory under 20 MiB.
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/start.mjs [rounds]`.
// The compile cache lives in a cache folder of the benchmark's own: "warm" rounds find it filled by
// the warm-up launches; "first launch" rounds each get an empty one, as on a new installation.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { ENGINE_SCRIPT } from '../../engine/test/support/engine-process.mjs';
import { privateMebibytes } from '../support/process-memory.mjs';

const ROUNDS = Number(process.argv[2] ?? 15);
const FIRST_LAUNCH_ROUNDS = 7;
const WARM_UP = 3;
const MEMORY_SAMPLES = 3;
const IDLE_WAIT_MS = 2000;

const BARE_SCRIPT = "process.stdin.once('data', () => process.stdout.write('{\"ok\":true}\\n'));";
const STATUS = '{"action":"status"}\n';
const STOP = '{"action":"stop"}\n';

const folders = [];
const folder = (prefix) => {
  const path = mkdtempSync(join(tmpdir(), prefix));
  folders.push(path);
  return path;
};
const dataFolder = folder('vorlane-engine-start-data-');
const warmCache = folder('vorlane-engine-start-cache-');

const bare = () => ({ args: ['-e', BARE_SCRIPT], cache: warmCache });
const engine = (cache = warmCache) => ({ args: [ENGINE_SCRIPT, '--restricted', join(dataFolder, 'engine.db')], cache });
const since = (started) => Number(process.hrtime.bigint() - started) / 1e6;

/** Spawns `command` and sends one status line at once; `nextLine()` resolves with each reply line. */
function launch({ args, cache }) {
  const started = process.hrtime.bigint();
  const child = spawn(process.execPath, args, {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { PATH: process.env.PATH, HOME: process.env.HOME, XDG_CACHE_HOME: cache },
  });
  child.stdin.write(STATUS);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', () => waiting.shift()?.resolve());
  child.on('exit', (code) => {
    for (const reader of waiting.splice(0))
      reader.reject(new Error(`${args.join(' ')} ended (${code}) before replying`));
  });
  const nextLine = () => new Promise((resolve, reject) => waiting.push({ resolve, reject }));
  const firstReply = nextLine().then(() => since(started));
  return { child, firstReply, nextLine, exited };
}

async function end(run) {
  run.child.stdin.end();
  run.child.kill();
  await run.exited;
}

/** Spawn to first reply and, for an engine, the time of the request that follows it. */
async function timeOne(command, { thenStop = false } = {}) {
  const run = launch(command);
  const first = await run.firstReply;
  let stop;
  if (thenStop) {
    const started = process.hrtime.bigint();
    const reply = run.nextLine();
    run.child.stdin.write(STOP);
    await reply;
    stop = since(started);
  }
  await end(run);
  return { first, stop };
}

async function idleMemory(command) {
  const run = launch(command);
  await run.firstReply;
  await new Promise((resolve) => setTimeout(resolve, IDLE_WAIT_MS));
  const mebibytes = privateMebibytes(run.child.pid);
  await end(run);
  return mebibytes;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

/** Bare node and engine launched alternately `rounds` times; medians of each measure. */
async function alternate(rounds, engineCommand) {
  const bareTimes = [];
  const engineTimes = [];
  const stopTimes = [];
  for (let i = 0; i < rounds; i += 1) {
    bareTimes.push((await timeOne(bare())).first);
    const { first, stop } = await timeOne(engineCommand(), { thenStop: true });
    engineTimes.push(first);
    stopTimes.push(stop);
  }
  return { bare: median(bareTimes), engine: median(engineTimes), stop: median(stopTimes) };
}

const loadBefore = loadavg()[0];
for (let i = 0; i < WARM_UP; i += 1) {
  await timeOne(bare());
  await timeOne(engine(), { thenStop: true });
}
const warm = await alternate(ROUNDS, () => engine());
const firstLaunch = await alternate(FIRST_LAUNCH_ROUNDS, () => engine(folder('vorlane-engine-start-cold-')));

const bareMemory = [];
const engineMemory = [];
for (let i = 0; i < MEMORY_SAMPLES; i += 1) {
  bareMemory.push(await idleMemory(bare()));
  engineMemory.push(await idleMemory(engine()));
}
const loadAfter = loadavg()[0];

const ms = (value) => `${value.toFixed(1)} ms`;
console.log(
  `rounds: ${ROUNDS} alternating (+${WARM_UP} warm-up); load average ${loadBefore.toFixed(1)} → ${loadAfter.toFixed(1)}`,
);
console.log(`spawn to first reply, bare node:             ${ms(warm.bare)} (median)`);
console.log(`spawn to first reply, engine:                ${ms(warm.engine)} (median)`);
console.log(`ratio engine / bare node:                    ${(warm.engine / warm.bare).toFixed(2)}× (target < 1.5×)`);
console.log(`first request beyond the status (stop):      ${ms(warm.stop)} (median, compile cache filled)`);
console.log(
  `first launch, empty cache (${FIRST_LAUNCH_ROUNDS} rounds):        ratio ${(firstLaunch.engine / firstLaunch.bare).toFixed(2)}×, first request beyond the status ${ms(firstLaunch.stop)}`,
);
console.log(`idle private memory, engine:                 ${median(engineMemory).toFixed(1)} MiB (target < 20)`);
console.log(`idle private memory, bare node:              ${median(bareMemory).toFixed(1)} MiB`);

for (const path of folders) rmSync(path, { recursive: true, force: true });
