// Benchmark of the database page at scale: one engine connected to the Discord stand-in, its managed
// database filled with 1,000, 100,000, 400,000 and 2,500,000 values of one server (ten keys a member).
// At each size: the time of page 1, of the last page and of a search typed one letter at a time
// ("n", "ni", "niv"), from request to reply; and meanwhile, members running /bonjour one after
// another, the time from their interaction to its acknowledgement.
// Targets: a page and a search cost what they show, whatever the base holds; an acknowledgement
// stays far under Discord's 3 seconds (its median as when nothing is browsed).
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/database.mjs [sizes...]`.

import { Worker } from 'node:worker_threads';
import { GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import { botWithBonjour, loadAverage } from '../support/engine-bot.mjs';

const SIZES = process.argv.length > 2 ? process.argv.slice(2).map(Number) : [1_000, 100_000, 400_000, 2_500_000];
const KEYS = ['argent', 'banque', 'bonus', 'defaites', 'messages', 'niveau', 'score', 'titre', 'victoires', 'xp'];
const PAGE_SIZE = 25;
const ROUNDS = 5;

const { discord, engine, bot, close } = await botWithBonjour();
const { path } = await bot.act('connectDatabase', { mode: 'managed' });

/**
 * Fills the base with `size` values of the server, as its commands would have written them. On a
 * thread of its own, so that the stand-in keeps serving the bot's connection meanwhile.
 */
function fill(size) {
  const workerData = { path, size, keys: KEYS, applicationId: discord.applicationId, guildId: GUILD_ID };
  return new Promise((resolve, reject) => {
    const worker = new Worker(`(${fillValues})()`, { eval: true, workerData });
    worker.on('error', reject);
    worker.on('exit', resolve);
  });
}

function fillValues() {
  const { workerData } = process.getBuiltinModule('node:worker_threads');
  const { DatabaseSync } = process.getBuiltinModule('node:sqlite');
  const { path, size, keys, applicationId, guildId } = workerData;
  const db = new DatabaseSync(path, { timeout: 5000 });
  db.exec('DELETE FROM vorlane_values; BEGIN');
  const insert = db.prepare(
    "INSERT INTO vorlane_values (application_id, guild_id, owner, key, value, updated_at) VALUES (?, ?, ?, ?, ?, '2026-01-01T00:00:00.000Z')",
  );
  for (let i = 0; i < size; i += 1) {
    const owner = String(400000000000000000n + BigInt(Math.floor(i / keys.length)));
    insert.run(applicationId, guildId, owner, keys[i % keys.length], String(i));
  }
  db.exec('COMMIT');
  db.close();
}

const milliseconds = (started) => Number(process.hrtime.bigint() - started) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

async function timed(request) {
  const started = process.hrtime.bigint();
  const reply = await engine.request({ action: 'listDatabaseValues', guildId: GUILD_ID, ...request });
  if (!reply.ok || reply.result.entries.length === 0)
    throw new Error(`page refused or empty: ${JSON.stringify(reply)}`);
  return milliseconds(started);
}

/** Members run /bonjour one after another until `done()`; answers their acknowledgement times. */
async function membersMeanwhile(done) {
  const acknowledgements = [];
  while (!done()) {
    const started = process.hrtime.bigint();
    await discord.slash('bonjour').callback;
    acknowledgements.push(milliseconds(started));
    discord.requests.length = 0;
  }
  return acknowledgements;
}

async function browse(size) {
  const lastPage = Math.ceil(size / PAGE_SIZE);
  const times = { first: [], last: [], typed: [] };
  for (let round = 0; round < ROUNDS; round += 1) {
    times.first.push(await timed({ search: '', page: 1 }));
    times.last.push(await timed({ search: '', page: lastPage }));
    let typed = 0;
    for (const search of ['n', 'ni', 'niv']) typed += await timed({ search, page: 1 });
    times.typed.push(typed / 3);
  }
  return times;
}

const quiet = await (async () => {
  let count = 0;
  return membersMeanwhile(() => ++count > 50);
})();
console.log(`acknowledgement with nothing browsed: median ${median(quiet).toFixed(1)} ms`);
for (const size of SIZES) {
  await fill(size);
  await timed({ search: '', page: 1 });
  let browsing = true;
  const members = membersMeanwhile(() => !browsing);
  const times = await browse(size);
  browsing = false;
  const acknowledgements = await members;
  console.log(
    `${String(size).padStart(9)} values: page 1 ${median(times.first).toFixed(1)} ms, last page ${median(times.last).toFixed(1)} ms, typed search ${median(times.typed).toFixed(1)} ms a letter; ` +
      `acknowledgements meanwhile (${acknowledgements.length}): median ${median(acknowledgements).toFixed(1)} ms, p95 ${percentile(acknowledgements, 0.95).toFixed(1)} ms, longest ${Math.max(...acknowledgements).toFixed(1)} ms`,
  );
}
console.log(loadAverage());

await close();
