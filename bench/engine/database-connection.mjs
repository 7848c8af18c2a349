// Benchmark of the first connection of an existing base: one engine connected to the Discord stand-in
// connects a file of the user's own, made beforehand without the database page's index (2,500,000
// and 30,000,000 values by default). Reports the time of the connection request and its answer; the
// time until the file's check and index are done; and meanwhile, members running /bonjour one after
// another, the time from their interaction to its acknowledgement (p50, p95, longest), and a member
// running /gain (a local-base block) once a second, the time to its answer.
// Targets: no acknowledgement past 100 ms because of the database; the file connected whatever its size.
//
// Run it with the engine's own runtime: `node_modules/.bin/node bench/engine/database-connection.mjs [sizes...]`.
// The bases are kept in the temporary folder between runs (30,000,000 values take about 6 GB).

import { GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import { botWithBonjour, loadAverage } from '../support/engine-bot.mjs';
import { forgetIndex, hasIndex, keptValuesBase } from '../support/values-base.mjs';
import { acknowledgementsMeanwhile, answerOf, describe, milliseconds, publishGain } from '../support/members.mjs';

const SIZES = process.argv.length > 2 ? process.argv.slice(2).map(Number) : [2_500_000, 30_000_000];
const LONGEST_WAIT_FOR_INDEX_MS = 30 * 60_000;

const { discord, engine, bot, close } = await botWithBonjour();
await publishGain(bot, 'server');

/** A member runs /gain once a second until `done()`; answers the time to each answer and what it said. */
async function gainsMeanwhile(done) {
  const gains = [];
  while (!done()) {
    const started = process.hrtime.bigint();
    const answer = await answerOf(discord, discord.slash('gain', { member: { id: '400000000000000999' } }));
    gains.push({ ms: milliseconds(started), text: answer.content });
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
  return gains;
}

function indexed(path) {
  try {
    return hasIndex(path);
  } catch {
    return false; // the index is being written
  }
}

const quietUntil = performance.now() + 10_000;
const quiet = await acknowledgementsMeanwhile(discord, () => performance.now() > quietUntil);
console.log(`acknowledgements with no base connected ${describe(quiet)}`);
for (const size of SIZES) {
  const path = keptValuesBase(size, { applicationId: discord.applicationId, guildId: GUILD_ID });
  let connecting = true;
  const members = acknowledgementsMeanwhile(discord, () => !connecting);
  const started = process.hrtime.bigint();
  const reply = await engine.request({ action: 'connectDatabase', guildId: GUILD_ID, mode: 'file', path });
  const answeredMs = milliseconds(started);
  connecting = false;
  const duringRequest = await members;
  console.log(
    `${String(size).padStart(10)} values: connection answered in ${answeredMs.toFixed(0)} ms: ${JSON.stringify(reply)}; ` +
      `acknowledgements meanwhile ${describe(duringRequest)}`,
  );
  if (!reply.ok || !reply.result.connected) continue;

  let finishing = true;
  const afterwards = acknowledgementsMeanwhile(discord, () => !finishing);
  const gains = gainsMeanwhile(() => !finishing);
  const until = performance.now() + LONGEST_WAIT_FOR_INDEX_MS;
  while (!indexed(path) && performance.now() < until) await new Promise((resolve) => setTimeout(resolve, 1000));
  const doneMs = milliseconds(started);
  finishing = false;
  const [acknowledgements, writes] = await Promise.all([afterwards, gains]);
  const refused = writes.filter((gain) => !gain.text.startsWith('Solde'));
  console.log(
    `${String(size).padStart(10)} values: check and index done ${(doneMs / 1000).toFixed(1)} s after the request (${indexed(path) ? 'indexed' : 'NOT indexed'}); ` +
      `acknowledgements meanwhile ${describe(acknowledgements)}; ` +
      `/gain meanwhile ${describe(writes.map((gain) => gain.ms))}, refused ${refused.length} (${[...new Set(refused.map((gain) => gain.text))].join(' ')})`,
  );
  await bot.act('disconnectDatabase');
  forgetIndex(path);
}
console.log(loadAverage());

await close();
