// Benchmark of the bot engine answering slash commands: one engine connected to the Discord stand-in,
// running a published /bonjour. Reports the time from an interaction sent on the gateway to its
// acknowledgement and to its answer (loopback transport included), one at a time, and the
// interactions answered per second when eight run at once (the bound of runs at once).
// Target: the answer under 50 ms at the median.

import { DiscordGuild } from '../../engine/test/support/discord-guild.mjs';
import { EngineProcess, temporaryFolder } from '../../engine/test/support/engine-process.mjs';
import { command, message, publishCommand, trigger } from '../../engine/test/support/discord-bot.mjs';
import { GUILD_ID } from '../../engine/test/support/discord-guild.mjs';

const SEQUENTIAL = 500;
const WAVES = 250;
const AT_ONCE = 8;
const cleanups = [];

const discord = await new DiscordGuild().listen();
const engine = new EngineProcess({
  dataFolder: temporaryFolder({ after: (fn) => cleanups.push(fn) }),
  environment: discord.environment(),
});
await engine.request({
  action: 'start',
  token: discord.token,
  applicationId: discord.applicationId,
  memberEvents: false,
});
await engine.waitForStatus((status) => status.status === 'connected');
const bot = { act: (action, keys = {}) => engine.result({ action, guildId: GUILD_ID, ...keys }) };
await publishCommand(
  bot,
  command('bonjour', trigger({ ephemeral: true }), [message('Bonjour {username} ! Bienvenue sur {server}.')]),
);

const answered = (run) =>
  discord.waitForRequest((r) => r.method === 'PATCH' && r.path.includes(`/${run.token}/messages/`));

let refused = 0;

async function once() {
  const started = process.hrtime.bigint();
  const run = discord.slash('bonjour');
  const callback = await run.callback;
  const acknowledged = process.hrtime.bigint();
  if (callback.body.type === 4) {
    // Refused: a run of the previous wave still held its slot.
    refused += 1;
    return null;
  }
  await answered(run);
  const done = process.hrtime.bigint();
  return { ack: Number(acknowledged - started) / 1e6, answer: Number(done - started) / 1e6 };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor(values.length * p)];

for (let i = 0; i < 50; i += 1) await once();
discord.requests.length = 0;
const timings = [];
for (let i = 0; i < SEQUENTIAL; i += 1) {
  timings.push(await once());
  if (discord.requests.length > 2000) discord.requests.length = 0;
}
const answers = timings.filter(Boolean).map((t) => t.answer);
const acks = timings.filter(Boolean).map((t) => t.ack);
const refusedAlone = refused;
refused = 0;

discord.requests.length = 0;
const started = process.hrtime.bigint();
for (let wave = 0; wave < WAVES; wave += 1) {
  await Promise.all(Array.from({ length: AT_ONCE }, () => once()));
  if (discord.requests.length > 2000) discord.requests.length = 0;
}
const perSecond = (WAVES * AT_ONCE - refused) / (Number(process.hrtime.bigint() - started) / 1e9);

console.log(`acknowledgement: median ${median(acks).toFixed(2)} ms, p95 ${percentile(acks, 0.95).toFixed(2)} ms`);
console.log(
  `answer: median ${median(answers).toFixed(2)} ms, p95 ${percentile(answers, 0.95).toFixed(2)} ms (target: median under 50 ms)`,
);
console.log(
  `throughput, ${AT_ONCE} at once: ${perSecond.toFixed(0)} interactions answered per second (${refused} of ${WAVES * AT_ONCE} refused as over the bound; ${refusedAlone} one at a time)`,
);

await engine.close();
await discord.close();
for (const cleanup of cleanups) cleanup();
