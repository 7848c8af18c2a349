// Benchmark of the engine's memory over a long working day: one engine connected to the Discord
// stand-in runs a published /bonjour 30,000 times (eight at once, the bound of runs at once), each run
// a deferred answer then edited; at every sixth of the runs the engine collects its garbage and reports the heap
// still in use. Target: a flat heap, the last figure within 10% of the one after the first sixth.
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/memory.mjs [runs]`.

import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { botWithBonjour, loadAverage } from '../support/engine-bot.mjs';

const RUNS = Number(process.argv[2] ?? 30_000);
const SAMPLE_EVERY = RUNS / 6;
const AT_ONCE = 8;
const PROBE = fileURLToPath(new URL('./heap-probe.cjs', import.meta.url));

const { discord, engine, dataFolder, close } = await botWithBonjour({
  environment: (folder) => ({ NODE_OPTIONS: `--expose-gc --require ${PROBE}`, HEAP_PROBE_FILE: join(folder, 'heap') }),
});
const heapFile = join(dataFolder, 'heap');

/** The engine's heap after a forced collection, in MiB. */
async function heapAfterCollection() {
  rmSync(heapFile, { force: true });
  engine.child.kill('SIGUSR2');
  while (!existsSync(heapFile)) await new Promise((resolve) => setTimeout(resolve, 10));
  return Number(readFileSync(heapFile, 'utf8')) / 2 ** 20;
}

/** A run that got no acknowledgement or no answer within this time is counted as lost. */
const LOST_AFTER_MS = 10_000;
const LOST = Symbol('lost');
const within = (promise) => Promise.race([promise, delay(LOST_AFTER_MS, LOST, { ref: false })]);

/** One run of /bonjour: "answered", "refused" (a run of the previous wave still held its slot) or "lost". */
async function once() {
  const run = discord.slash('bonjour');
  const callback = await within(run.callback);
  if (callback === LOST) return 'lost';
  if (callback.body.type === 4) return 'refused';
  const answer = discord.waitForRequest((r) => r.method === 'PATCH' && r.path.includes(`/${run.token}/messages/`));
  return (await within(answer)) === LOST ? 'lost' : 'answered';
}

const samples = [{ runs: 0, heap: await heapAfterCollection() }];
let runs = 0;
const outcomes = { refused: 0, lost: 0 };
while (runs < RUNS) {
  for (const outcome of await Promise.all(Array.from({ length: AT_ONCE }, once))) {
    if (outcome === 'answered') runs += 1;
    else outcomes[outcome] += 1;
  }
  discord.requests.length = 0;
  if (Math.floor(runs / SAMPLE_EVERY) > samples.length - 1) samples.push({ runs, heap: await heapAfterCollection() });
}

console.log(
  `engine heap after forced collection (MiB), by runs of /bonjour answered (besides, ${outcomes.refused} refused as over the bound, ${outcomes.lost} lost):`,
);
for (const { runs: done, heap } of samples) console.log(`  ${String(done).padStart(6)} runs: ${heap.toFixed(1)} MiB`);
const settled = samples[1].heap;
const last = samples.at(-1).heap;
console.log(
  `growth from ${samples[1].runs} to ${samples.at(-1).runs} runs: ${(last - settled).toFixed(1)} MiB (${((last / settled - 1) * 100).toFixed(1)}%; target: within 10%)`,
);
console.log(loadAverage());

await close();
