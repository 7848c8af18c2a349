// `guildData`: the channels and roles of a server as the connected bot sees them.

import { isAssignable } from '../discord/roles.js';
import { refuse } from '../protocol/reply.js';

// Channels that can receive messages: text and announcement channels.
const MESSAGE_CHANNEL_TYPES = new Set([0, 5]);

/**
 * @param {import('discord.js').GuildBasedChannel} channel
 * @returns {channel is import('discord.js').TextChannel | import('discord.js').NewsChannel}
 */
function receivesMessages(channel) {
  return MESSAGE_CHANNEL_TYPES.has(channel.type);
}

/** @satisfies {import('./index.js').ActionTable} */
export const guildDataActions = {
  guildData(engine, { guildId }) {
    const client = engine.runtime.connectedClient();
    const guild = client.guilds.cache.get(guildId);
    if (!guild) refuse('Le bot n’est pas présent sur ce serveur.');
    const channels = [...guild.channels.cache.values()]
      .filter(receivesMessages)
      .sort((a, b) => a.rawPosition - b.rawPosition || a.id.localeCompare(b.id))
      .map((channel) => ({ id: channel.id, name: channel.name }));
    const roles = [...guild.roles.cache.values()]
      .filter((role) => role.id !== guild.id)
      .sort((a, b) => b.position - a.position)
      .map((role) => ({ id: role.id, name: role.name, assignable: isAssignable(guild, role) }));
    return { channels, roles, memberEvents: engine.runtime.memberEvents };
  },
};
