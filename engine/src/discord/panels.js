// The panel of each kind (rules, tickets) now in force on a server. A click on any older panel of that
// kind is refused, since only the newest one carries the settings the user published.

import { randomUUID } from 'node:crypto';
import { refuse } from '../protocol/reply.js';
import { guildOf } from './commands/publication.js';
import { describeDiscordFailure } from './failures.js';

export class PanelStore {
  #current;
  #save;

  constructor(db) {
    this.#current = db.prepare(
      'SELECT panel_id FROM discord_panels WHERE application_id = ? AND guild_id = ? AND kind = ?',
    );
    this.#save = db.prepare(
      'INSERT INTO discord_panels (application_id, guild_id, kind, panel_id, channel_id, message_id, published_at) VALUES (?, ?, ?, ?, ?, ?, ?) ' +
        'ON CONFLICT (application_id, guild_id, kind) DO UPDATE SET panel_id = excluded.panel_id, channel_id = excluded.channel_id, ' +
        'message_id = excluded.message_id, published_at = excluded.published_at',
    );
  }

  newPanelId() {
    return randomUUID().replaceAll('-', '');
  }

  isCurrent(applicationId, guildId, kind, panelId) {
    return this.#current.get(applicationId, guildId, kind)?.panel_id === panelId;
  }

  record(applicationId, guildId, kind, { panelId, channelId, messageId }) {
    this.#save.run(applicationId, guildId, kind, panelId, channelId, messageId, new Date().toISOString());
  }
}

/**
 * Sends a panel of `kind` to its channel and makes it the one in force. `messageOf(panelId)` builds
 * the message; `unknownChannel` is the refusal when the channel is gone. Answers the channel.
 */
export async function publishPanel(engine, guildId, kind, { channelId, unknownChannel, messageOf }) {
  const { runtime, discord } = engine;
  const guild = guildOf(runtime, guildId);
  const channel = guild.channels.cache.get(channelId);
  if (!channel?.isTextBased?.()) refuse(unknownChannel);
  const panelId = discord.panels.newPanelId();
  let message;
  try {
    message = await channel.send(messageOf(panelId));
  } catch (error) {
    refuse(describeDiscordFailure(error));
  }
  discord.panels.record(runtime.applicationId, guildId, kind, {
    panelId,
    channelId: channel.id,
    messageId: message.id,
  });
  return channel;
}
