// An engine whose bot is connected to a fresh stand-in, as most data actions expect.

import { DiscordStandIn } from './discord-standin.mjs';
import { EngineProcess } from './engine-process.mjs';

export const GUILD = '300000000000000001';
export const OTHER_GUILD = '300000000000000099';

export async function connectedBot(t, options = {}) {
  const discord = await new DiscordStandIn().listen();
  t.after(() => discord.close());
  const engine = EngineProcess.launch(t, { environment: discord.environment(), ...options });
  await engine.request({
    action: 'start',
    token: discord.token,
    applicationId: discord.applicationId,
    memberEvents: true,
  });
  await engine.waitForStatus((status) => status.status === 'connected');
  return { discord, engine };
}

/** The command template of the editor: /bonjour answering one message. */
export function bonjour(overrides = {}) {
  return {
    schemaVersion: 1,
    name: 'bonjour',
    description: 'Une première commande personnalisée',
    nodes: [
      {
        id: 'trigger',
        position: { x: 80, y: 150 },
        kind: 'slash',
        data: { allowedRoles: [], allowedChannels: [], permissions: '0', cooldown: 5, ephemeral: true },
      },
      {
        id: 'message',
        position: { x: 380, y: 150 },
        kind: 'message',
        data: { text: 'Bonjour {username} ! Bienvenue sur {server}.' },
      },
    ],
    edges: [{ id: 'first', source: 'trigger', target: 'message', branch: 'next' }],
    ...overrides,
  };
}
