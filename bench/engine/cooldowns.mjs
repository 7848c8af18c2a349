// Benchmark of the run cooldown table: the time a run spends in it while it holds 10,001 and 100,000
// (server, command, member) entries whose cooldowns still hold, half the runs being new members and
// half members refused as still cooling down. Target: the same cost a run whatever the table holds.
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/cooldowns.mjs`.

import { loadavg } from 'node:os';
import { Cooldowns } from '../../engine/src/discord/commands/gate.js';

const LONGEST_COOLDOWN_S = 3600;
const RUNS = 200_000;

function microsecondsPerRun(entries) {
  let now = 0;
  const cooldowns = new Cooldowns(LONGEST_COOLDOWN_S, () => now);
  for (let member = 0; member < entries; member += 1) cooldowns.take(`guild:command:${member}`, LONGEST_COOLDOWN_S);
  const started = process.hrtime.bigint();
  for (let run = 0; run < RUNS; run += 1) {
    now += 1;
    const member = run % 2 === 0 ? entries + run : run % entries;
    cooldowns.take(`guild:command:${member}`, LONGEST_COOLDOWN_S);
  }
  return Number(process.hrtime.bigint() - started) / 1e3 / RUNS;
}

microsecondsPerRun(10_001);
for (const entries of [10_001, 100_000]) {
  console.log(`cooldown table holding ${entries} entries: ${microsecondsPerRun(entries).toFixed(2)} µs a run`);
}
console.log(
  `load average: ${loadavg()
    .map((load) => load.toFixed(2))
    .join(' ')}`,
);
