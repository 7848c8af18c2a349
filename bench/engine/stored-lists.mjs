// Benchmark of the lists the editor loads from a bot's stored commands: one engine connected to the
// Discord stand-in holds COMMANDS commands of 2,000 blocks, each published and saved VERSIONS times,
// and as many reusable blocks of 2,000 blocks. Reports, from request to reply, the time of the list of
// commands, of one history page (20 versions) and of the list of reusable blocks, and of one version
// handed out whole.
// Target: a history page costs what it shows (a name and a count of blocks per version), as little as
// parsing its versions' text, far less than checking each version whole. The lists of commands and of
// reusable blocks hand each document out whole, so each is checked whole there.
//
// Run it with the engine's own runtime:
// `node_modules/.bin/node bench/engine/stored-lists.mjs [commands] [versions]`.

import { trigger } from '../../engine/test/support/discord-bot.mjs';
import { GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import { botWithBonjour, loadAverage } from '../support/engine-bot.mjs';

const COMMANDS = Number(process.argv[2] ?? 20);
const VERSIONS = Number(process.argv[3] ?? 20);
const BLOCKS = 2000;
const ROUNDS = 10;

/**
 * A command of `blocks` blocks in one chain, written as tightly as a request of the editor can carry
 * it: its text is close to the bound of a request.
 */
function chainDocument(name, blocks) {
  const nodes = [{ id: 'trigger', kind: 'slash', position: { x: 0, y: 0 }, data: trigger() }];
  const edges = [];
  for (let index = 1; index < blocks; index += 1) {
    const id = index.toString(36);
    nodes.push({ id, kind: 'log', position: { x: 0, y: 0 }, data: { text: 'x' } });
    edges.push({ id: `e${id}`, source: nodes[index - 1].id, target: id, branch: 'next' });
  }
  return { schemaVersion: 1, name, description: 'Grande commande', nodes, edges };
}

const milliseconds = (started) => Number(process.hrtime.bigint() - started) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const { engine, bot, close } = await botWithBonjour();

async function fill() {
  const ids = [];
  for (let command = 0; command < COMMANDS; command += 1) {
    const document = chainDocument(`grande${command}`, BLOCKS);
    let record = await bot.act('saveWorkflow', { draft: document });
    for (let version = 1; version < VERSIONS; version += 1) {
      const draft = { ...document, description: `Révision ${version + 1}` };
      record = await bot.act('saveWorkflow', { id: record.id, expectedRevision: record.revision, draft });
    }
    await bot.act('publishWorkflow', { id: record.id });
    await bot.act('saveComposition', { name: `bloc${command}`, document });
    ids.push(record.id);
  }
  return ids;
}

/** The median and the slowest time of `request`, and the size of its reply. */
async function timed(request) {
  const times = [];
  let bytes = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    const started = process.hrtime.bigint();
    const reply = await engine.request({ guildId: GUILD_ID, ...request });
    times.push(milliseconds(started));
    if (!reply.ok) throw new Error(`${request.action} refused: ${JSON.stringify(reply)}`);
    bytes = JSON.stringify(reply.result).length;
  }
  return `median ${median(times).toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms, ${(bytes / 1e6).toFixed(1)} MB`;
}

try {
  const started = process.hrtime.bigint();
  const ids = await fill();
  console.log(
    `${COMMANDS} commands of ${BLOCKS} blocks, ${VERSIONS} versions each, stored in ${(milliseconds(started) / 1000).toFixed(1)} s`,
  );
  console.log(`listWorkflows:           ${await timed({ action: 'listWorkflows' })}`);
  console.log(`listWorkflowVersions:    ${await timed({ action: 'listWorkflowVersions', id: ids[0], page: 1 })}`);
  console.log(`listCompositions:        ${await timed({ action: 'listCompositions' })}`);
  console.log(`getWorkflowVersion:      ${await timed({ action: 'getWorkflowVersion', id: ids[0], revision: 1 })}`);
  console.log(loadAverage());
} finally {
  await close();
}
