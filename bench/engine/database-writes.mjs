// Benchmark of members' writes while the database page reads: one engine connected to the Discord
// stand-in, its database holding 2,500,000 values of one server (ten keys a member), first the bot's
// managed file, then the same base as a file of the user's own (which keeps its rollback journal).
// The page is read back to back (page 1, the last page, a search typed one letter at a time) while a
// member runs /gain (a local-base block adding 1) again and again, and other members run /bonjour one
// after another. Reports the time from the /gain interaction to its answer, and from each /bonjour
// interaction to its acknowledgement (p50, p95, longest), with the page times.
// Targets: a member's write answered within 250 ms; no acknowledgement past 100 ms because of the database.
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/database-writes.mjs [size]`.

import { copyFileSync } from 'node:fs';
import { join } from 'node:path';
import { GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import { botWithBonjour, loadAverage } from '../support/engine-bot.mjs';
import { acknowledgementsMeanwhile, answerOf, describe, milliseconds, publishGain } from '../support/members.mjs';
import { forgetIndex, hasIndex, keptValuesBase } from '../support/values-base.mjs';

const SIZE = Number(process.argv[2] ?? 2_500_000);
const PAGE_SIZE = 25;
const ROUNDS = 5;

const { discord, engine, bot, dataFolder, close } = await botWithBonjour();
await publishGain(bot, 'member');

async function indexed(path) {
  for (;;) {
    try {
      if (hasIndex(path)) return;
    } catch {
      // the index is being written
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

/** Reads the page back to back; answers the times of each kind of read. */
async function browse() {
  const times = { first: [], last: [], typed: [] };
  const read = async (kind, search, page) => {
    const started = process.hrtime.bigint();
    const reply = await engine.request({ action: 'listDatabaseValues', guildId: GUILD_ID, search, page });
    if (!reply.ok) throw new Error(`page refused: ${reply.error}`);
    times[kind].push(milliseconds(started));
  };
  for (let round = 0; round < ROUNDS; round += 1) {
    await read('first', '', 1);
    await read('last', '', Math.ceil(SIZE / PAGE_SIZE));
    for (const search of ['n', 'ni', 'niv']) await read('typed', search, 1);
  }
  return times;
}

/** A member runs /gain again and again until `done()`; answers the times to the answers and the refusals. */
async function gainsMeanwhile(done) {
  const times = [];
  const refusals = [];
  while (!done()) {
    const started = process.hrtime.bigint();
    const answer = await answerOf(discord, discord.slash('gain', { member: { id: '400000000000000999' } }));
    times.push(milliseconds(started));
    if (!answer.content.startsWith('Solde')) refusals.push(answer.content);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return { times, refusals };
}

async function measure(name, connect) {
  const { path } = await connect();
  await indexed(path);
  let browsing = true;
  const members = acknowledgementsMeanwhile(discord, () => !browsing);
  const gains = gainsMeanwhile(() => !browsing);
  const pages = await browse();
  browsing = false;
  const [acknowledgements, writes] = await Promise.all([members, gains]);
  console.log(
    `${name}, ${SIZE} values: /gain answered ${describe(writes.times)}, first three ${writes.times
      .slice(0, 3)
      .map((ms) => ms.toFixed(0))
      .join(', ')} ms, refused ${writes.refusals.length} ${[...new Set(writes.refusals)].join(' ')}; ` +
      `acknowledgements ${describe(acknowledgements)}; ` +
      `pages: first ${describe(pages.first)}, last ${describe(pages.last)}, typed ${describe(pages.typed)}`,
  );
  return path;
}

const quietUntil = performance.now() + 10_000;
const quiet = await acknowledgementsMeanwhile(discord, () => performance.now() > quietUntil);
console.log(`acknowledgements with no base connected ${describe(quiet)}`);
const base = keptValuesBase(SIZE, { applicationId: discord.applicationId, guildId: GUILD_ID });
copyFileSync(base, join(dataFolder, `bot-database-${discord.applicationId}.sqlite`));
await measure('managed file', () => bot.act('connectDatabase', { mode: 'managed' }));
await measure('file of the user’s own', () => bot.act('connectDatabase', { mode: 'file', path: base }));
await bot.act('disconnectDatabase');
forgetIndex(base);
console.log(loadAverage());

await close();
