// Members of the stand-in's server running /bonjour one after another while a benchmark measures
// something else, and the figures of their acknowledgements; the /gain command of the database
// benchmarks.

import { command, message, publishCommand, trigger } from '../../engine/test/support/discord-bot.mjs';

export const milliseconds = (started) => Number(process.hrtime.bigint() - started) / 1e6;

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

/** "(count): p50 … ms, p95 … ms, longest … ms" */
export function describe(times) {
  if (times.length === 0) return '(none)';
  const figure = (value) => `${value.toFixed(1)} ms`;
  return `(${times.length}): p50 ${figure(percentile(times, 0.5))}, p95 ${figure(percentile(times, 0.95))}, longest ${figure(Math.max(...times))}`;
}

/** The message that answers the interaction `sent` (its first answer, or the deferred one once written). */
export function answerOf(discord, sent) {
  return discord.waitForMessage((m) => m === discord.interactions.get(sent.token)?.original);
}

/**
 * Members run /bonjour one after another until `done()`, each waiting for its answer, and the next
 * one `pauseMs` later; answers the times from each interaction to its acknowledgement. Twenty runs a
 * second keep the bot's calls under discord.js's global bound of 50 a second, past which every call
 * of the bot (another member's answer too) waits for the next second.
 */
export async function acknowledgementsMeanwhile(discord, done, pauseMs = 50) {
  const times = [];
  let member = 0;
  while (!done()) {
    const started = process.hrtime.bigint();
    member = (member + 1) % 1000;
    const sent = discord.slash('bonjour', {
      member: { id: String(400000000000001000n + BigInt(member)), username: 'membre' },
    });
    await sent.callback;
    times.push(milliseconds(started));
    await answerOf(discord, sent);
    discord.requests.length = 0;
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
  return times;
}

/** Publishes /gain: a local-base block adding 1 to the `scope`'s "argent", answered "Solde <value>". */
export function publishGain(bot, scope) {
  return publishCommand(
    bot,
    command('gain', trigger(), [
      { kind: 'database', data: { key: 'argent', scope, operation: 'add', value: '1', result: 'solde' } },
      message('Solde {var:solde}'),
    ]),
  );
}
