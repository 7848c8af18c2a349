// Benchmark of the engine's start: the time from spawning `node engine.cjs --restricted <data>/engine.db`
// to its first status reply, against a bare `node` of the same binary that answers one line, launched
// alternately; and the private memory of an idle engine (and of the bare node, for scale).
// Targets: spawn to first reply under 1.5× the bare node; idle private memory under 20 MiB.
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/start.mjs [rounds]`.
// The compile cache lives in a cache folder of the benchmark's own: "warm" rounds find it filled by
// the warm-up launches; "first launch" rounds each get an empty one, as on a new installation.

import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { join } from 'node:path';
import { ENGINE_SCRIPT } from '../../engine/test/support/engine-process.mjs';

const ROUNDS = Number(process.argv[2] ?? 15);
const FIRST_LAUNCH_ROUNDS = 5;
const WARM_UP = 3;
const MEMORY_SAMPLES = 3;
const IDLE_WAIT_MS = 2000;

const BARE_SCRIPT = "process.stdin.once('data', () => process.stdout.write('{\"ok\":true}\\n'));";
const STATUS = '{"action":"status"}\n';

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

/** Spawns `command`, sends one status line at once, and resolves when the first reply line arrives. */
function launch({ args, cache }) {
  const started = process.hrtime.bigint();
  const child = spawn(process.execPath, args, {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { PATH: process.env.PATH, HOME: process.env.HOME, XDG_CACHE_HOME: cache },
  });
  child.stdin.write(STATUS);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const replied = new Promise((resolve, reject) => {
    let buffer = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      if (buffer.includes('\n')) resolve(Number(process.hrtime.bigint() - started) / 1e6);
    });
    child.on('exit', (code) => reject(new Error(`${args.join(' ')} ended (${code}) before replying`)));
  });
  return { child, replied, exited };
}

async function timeOne(command) {
  const run = launch(command);
  const milliseconds = await run.replied;
  run.child.stdin.end();
  run.child.kill();
  await run.exited;
  return milliseconds;
}

/** Private (unshared) memory of a process: clean and dirty private pages, in MiB. */
function privateMebibytes(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kib = (field) => Number(rollup.match(new RegExp(`^${field}:\\s+(\\d+)`, 'm'))[1]);
  return (kib('Private_Clean') + kib('Private_Dirty')) / 1024;
}

async function idleMemory(command) {
  const run = launch(command);
  await run.replied;
  await new Promise((resolve) => setTimeout(resolve, IDLE_WAIT_MS));
  const mebibytes = privateMebibytes(run.child.pid);
  run.child.stdin.end();
  run.child.kill();
  await run.exited;
  return mebibytes;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const loadBefore = loadavg()[0];
for (let i = 0; i < WARM_UP; i += 1) {
  await timeOne(bare());
  await timeOne(engine());
}

const bareTimes = [];
const engineTimes = [];
for (let i = 0; i < ROUNDS; i += 1) {
  bareTimes.push(await timeOne(bare()));
  engineTimes.push(await timeOne(engine()));
}

const firstBareTimes = [];
const firstLaunchTimes = [];
for (let i = 0; i < FIRST_LAUNCH_ROUNDS; i += 1) {
  firstBareTimes.push(await timeOne(bare()));
  firstLaunchTimes.push(await timeOne(engine(folder('vorlane-engine-start-cold-'))));
}

const bareMemory = [];
const engineMemory = [];
for (let i = 0; i < MEMORY_SAMPLES; i += 1) {
  bareMemory.push(await idleMemory(bare()));
  engineMemory.push(await idleMemory(engine()));
}
const loadAfter = loadavg()[0];

const bareMedian = median(bareTimes);
const engineMedian = median(engineTimes);
const firstRatio = median(firstLaunchTimes) / median(firstBareTimes);
console.log(`rounds: ${ROUNDS} alternating (+${WARM_UP} warm-up); load average ${loadBefore.toFixed(1)} → ${loadAfter.toFixed(1)}`);
console.log(`spawn to first reply, bare node:            ${bareMedian.toFixed(1)} ms (median)`);
console.log(`spawn to first reply, engine (cache warm):  ${engineMedian.toFixed(1)} ms (median)`);
console.log(`ratio engine / bare node:                   ${(engineMedian / bareMedian).toFixed(2)}× (target < 1.5×)`);
console.log(`ratio on a first launch (empty cache):      ${firstRatio.toFixed(2)}× (median of ${FIRST_LAUNCH_ROUNDS})`);
console.log(`idle private memory, engine:                ${median(engineMemory).toFixed(1)} MiB (target < 20)`);
console.log(`idle private memory, bare node:             ${median(bareMemory).toFixed(1)} MiB`);

for (const path of folders) rmSync(path, { recursive: true, force: true });
