// A real engine process with its bot connected to the Discord stand-in, and small builders of
// workflow documents for the tests of the bot's behaviour on Discord.

import { ANNOUNCES, DiscordGuild, GUILD_ID } from './discord-guild.mjs';
import { EngineProcess, temporaryFolder } from './engine-process.mjs';

export async function connectedBot(t, { memberEvents = false, environment = {}, preload } = {}) {
  const discord = await new DiscordGuild().listen();
  const engine = new EngineProcess({
    dataFolder: temporaryFolder(t),
    environment: { ...discord.environment(), ...environment },
    preload,
  });
  t.after(async () => {
    await engine.close();
    await discord.close();
  });
  await engine.request({ action: 'start', token: discord.token, applicationId: discord.applicationId, memberEvents });
  await engine.waitForStatus((status) => status.status === 'connected');
  return {
    discord,
    engine,
    /** A relayed action on the test server; fails the test when refused. */
    act: (action, keys = {}) => engine.result({ action, guildId: GUILD_ID, ...keys }),
    /** A relayed action on the test server; answers the whole reply. */
    ask: (action, keys = {}) => engine.request({ action, guildId: GUILD_ID, ...keys }),
  };
}

/** Ticket settings of the test server: the panel in #annonces, one ticket open per member. */
export const ticketSettings = Object.freeze({
  enabled: true,
  panelChannelId: ANNOUNCES,
  categoryId: '',
  supportRoleIds: [],
  title: 'Support',
  text: 'Ouvrez un ticket.',
  buttonLabel: 'Ouvrir un ticket',
  welcome: 'Bienvenue.',
  maxOpenPerMember: 1,
});

export function trigger(data = {}) {
  return { allowedRoles: [], allowedChannels: [], permissions: '0', cooldown: 0, ephemeral: false, ...data };
}

/**
 * A command whose blocks follow one another on `next`, except a block marked `linked: false`, which
 * nothing leads to on `next`; `extraEdges` are [source, branch, target] triples.
 */
export function command(name, triggerData, blocks, extraEdges = []) {
  const nodes = [{ id: 'trigger', position: { x: 0, y: 0 }, kind: 'slash', data: triggerData }];
  const edges = [];
  let previous = 'trigger';
  blocks.forEach(({ id, kind, data, linked = true }, index) => {
    const nodeId = id ?? `b${index}`;
    nodes.push({ id: nodeId, position: { x: 300 * (index + 1), y: 0 }, kind, data });
    if (linked) edges.push({ id: `e${index}`, source: previous, target: nodeId, branch: 'next' });
    previous = nodeId;
  });
  extraEdges.forEach(([source, branch, target], index) => edges.push({ id: `x${index}`, source, target, branch }));
  return { schemaVersion: 1, name, description: `Commande ${name}`, nodes, edges };
}

export const message = (text, id) => ({ id, kind: 'message', data: { text } });

/** Saves a new command and publishes it; answers the published record. */
export async function publishCommand(bot, document) {
  const saved = await bot.act('saveWorkflow', { draft: document });
  return bot.act('publishWorkflow', { id: saved.id });
}

/**
 * A command of `blocks` storage blocks of `kind` (`data`, or `database` for the connected base), each
 * adding 1 to the member's value `c`, then a message with the count: `Compté : <blocks>`. Its blocks
 * are laid out in rows, within the canvas's bounds.
 */
export function countingCommand(name, blocks, kind = 'data') {
  const add = { kind, data: { key: 'c', scope: 'member', operation: 'add', value: '1', result: 'n' } };
  const adds = Array.from({ length: blocks }, (_, index) => ({ ...add, id: `d${index}` }));
  const document = command(name, trigger(), [...adds, message('Compté : {var:n}')]);
  document.nodes.forEach((node, index) => (node.position = { x: (index % 40) * 300, y: Math.floor(index / 40) * 200 }));
  return document;
}
