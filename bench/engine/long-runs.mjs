// Benchmark of the bot engine while long runs of storage blocks go on: eight members each run a
// command of 300, then of 1,200 `data` blocks, then the same of `database` blocks (the bot's managed
// base), three rounds of each; meanwhile the program asks for the status one request after the other
// and another member runs /bonjour every tenth of a second. Reports the status replies' and the
// acknowledgements' p50/p95/max, once on the machine as it is and once beside a busy loop on every
// processor. Eight runs hold every run slot, so the other member's /bonjour is acknowledged with the
// refusal to run more: the acknowledgement is what Discord waits for.
// Targets: status replies under 250 ms at p95; every acknowledgement within Discord's 3 s; every
// member answered with the count of the blocks stored.

import { spawn } from 'node:child_process';
import { availableParallelism } from 'node:os';
import { setTimeout as pause } from 'node:timers/promises';
import { countingCommand } from '../../engine/test/support/discord-bot.mjs';
import { GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import { botWithBonjour, loadAverage } from '../support/engine-bot.mjs';

const MEMBERS = 8;
const SIZES = [300, 1200];
// engine.db's values, and the bot's managed local base.
const KINDS = ['data', 'database'];
const ROUNDS = 3;
const BONJOUR_EVERY_MS = 100;
const ACKNOWLEDGEMENT_BOUND_MS = 3000;
const STATUS_P95_TARGET_MS = 250;

const percentile = (values, p) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
const figures = (values) =>
  `p50 ${percentile(values, 0.5).toFixed(1)} ms, p95 ${percentile(values, 0.95).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms (${values.length})`;
const since = (start) => Number(process.hrtime.bigint() - start) / 1e6;

/** The content of a run's answer: its reply edited once deferred, or the refusal it got at once. */
async function answerOf(discord, run) {
  const callback = await run.callback;
  if (callback.body.type !== 5) return { content: callback.body.data?.content };
  const edit = await discord.waitForRequest((r) => r.method === 'PATCH' && r.path.includes(`/${run.token}/messages/`));
  return { content: edit.body?.content };
}

/** One busy loop per processor, as a loaded machine; answers the function that ends them. */
function busyLoops() {
  const loops = Array.from({ length: availableParallelism() }, () =>
    spawn(process.execPath, ['-e', 'for (;;) {}'], { stdio: 'ignore' }),
  );
  return () => loops.forEach((loop) => loop.kill('SIGKILL'));
}

async function measure({ discord, engine }, name) {
  let member = 0;
  const memberId = () => String(400000000000100000n + BigInt(member++));
  const runs = Array.from({ length: MEMBERS }, () => discord.slash(name, { member: { id: memberId() } }));
  const answers = runs.map((run) => answerOf(discord, run));
  let ended = false;
  Promise.all(answers).then(() => (ended = true));

  const status = [];
  const acknowledgements = [];
  const statusLoop = (async () => {
    while (!ended) {
      const start = process.hrtime.bigint();
      await engine.request({ action: 'status' });
      status.push(since(start));
    }
  })();
  const other = [];
  while (!ended) {
    const start = process.hrtime.bigint();
    const run = discord.slash('bonjour', { member: { id: memberId() } });
    // Each /bonjour run ends before the next round: its slot is free for the next eight.
    other.push(run.callback.then(() => acknowledgements.push(since(start))).then(() => answerOf(discord, run)));
    await pause(BONJOUR_EVERY_MS);
  }
  await Promise.all([statusLoop, ...other]);
  const contents = (await Promise.all(answers)).map((answer) => answer.content);
  // What the stand-in and the engine's pipe keep of every exchange, which would fill the memory.
  discord.requests.length = 0;
  engine.lines.length = 0;
  const wrong = contents.filter((content) => !content?.startsWith('Compté : '));
  return { status, acknowledgements, wrong };
}

/** Acknowledgements of /bonjour with no other run going on: what the machine itself allows. */
async function alone({ discord }) {
  const acknowledgements = [];
  for (let i = 0; i < 20; i += 1) {
    const start = process.hrtime.bigint();
    await discord.slash('bonjour').callback;
    acknowledgements.push(since(start));
    await pause(BONJOUR_EVERY_MS);
  }
  return acknowledgements;
}

/** Saves and publishes a command; the stand-in's short heartbeat may make a starved bot reconnect meanwhile. */
async function publishWhenConnected({ bot, engine }, document) {
  const { id } = await bot.act('saveWorkflow', { draft: document });
  for (;;) {
    await engine.waitForStatus((status) => status.status === 'connected');
    const published = await engine.request({ action: 'publishWorkflow', guildId: GUILD_ID, id });
    if (published.ok) return;
  }
}

async function phase(label) {
  const bot = await botWithBonjour();
  try {
    console.log(`${label}, /bonjour alone: acknowledgement ${figures(await alone(bot))}`);
    await bot.bot.act('connectDatabase', { mode: 'managed' });
    for (const [kind, blocks] of KINDS.flatMap((kind) => SIZES.map((size) => [kind, size]))) {
      const name = `${kind}${blocks}`.toLowerCase();
      await publishWhenConnected(bot, countingCommand(name, blocks, kind));
      const status = [];
      const acknowledgements = [];
      const wrong = [];
      const started = process.hrtime.bigint();
      for (let round = 0; round < ROUNDS; round += 1) {
        const measured = await measure(bot, name);
        status.push(...measured.status);
        acknowledgements.push(...measured.acknowledgements);
        wrong.push(...measured.wrong);
      }
      const late = acknowledgements.filter((ms) => ms > ACKNOWLEDGEMENT_BOUND_MS).length;
      const seconds = (since(started) / 1000 / ROUNDS).toFixed(1);
      console.log(`${label}, ${MEMBERS} members × ${blocks} ${kind} blocks, ${ROUNDS} rounds (${seconds} s each):`);
      console.log(`  status replies: ${figures(status)} (target: p95 under ${STATUS_P95_TARGET_MS} ms)`);
      console.log(
        `  another member's acknowledgement: ${figures(acknowledgements)}; ${late} past Discord's 3 s (target: none)`,
      );
      console.log(`  members not answered with their count: ${wrong.length} ${wrong.length ? wrong : ''}`);
    }
  } finally {
    await bot.close();
  }
}

await phase(`machine as it is (${loadAverage()})`);
const endLoad = busyLoops();
try {
  await pause(2000);
  await phase(`beside ${availableParallelism()} busy loops (${loadAverage()})`);
} finally {
  endLoad();
}
