// What the tickets learn from Discord: each time the bot receives a server's channels (when it
// connects, when the server becomes available again after an outage, when the bot is invited back to
// it), the tickets whose channel is gone are closed and those whose welcome or notice a stopped bot
// could not post get it; a channel deleted while the bot watches closes its ticket, and a channel it
// learns of gets the welcome that waits for it.

import { describeDiscordFailure } from '../discord/failures.js';

/**
 * @param {import('../features.js').Engine} engine
 * @param {import('discord.js').Client} client
 */
export function watchTickets(engine, client) {
  const { tickets } = engine.discord;
  const guarded =
    (work) =>
    (...args) => {
      try {
        Promise.resolve(work(...args)).catch(report);
      } catch (error) {
        report(error);
      }
    };
  const report = (error) => engine.log.failure('error', `Tickets : ${describeDiscordFailure(error)}`, error);
  const serverKnown = async (guild) => {
    tickets.closeGone(guild);
    await tickets.postAwaitedMessages(guild);
  };

  client.once(
    'clientReady',
    guarded(async () => {
      const { applicationId } = engine.runtime;
      if (!applicationId) return;
      const released = tickets.store.releaseLeftovers(applicationId);
      if (released > 0)
        engine.log.warn(
          `${released} ticket(s) laissé(s) en cours de création à l’arrêt du moteur : réservation(s) libérée(s).`,
        );
      await Promise.all(client.guilds.cache.filter((guild) => guild.available).map(serverKnown));
    }),
  );
  // Before the bot is ready, the servers that become available are those of its connection: the
  // ready bot takes them all at once. A server that the bot joins again after it was removed comes
  // back with its channels as they are now.
  for (const event of ['guildAvailable', 'guildCreate'])
    client.on(
      event,
      guarded((guild) => (client.isReady() ? serverKnown(guild) : undefined)),
    );
  client.on(
    'channelCreate',
    guarded((channel) => ('guild' in channel ? tickets.channelCreated(channel) : undefined)),
  );
  client.on(
    'channelDelete',
    guarded((channel) => {
      if ('guild' in channel) tickets.channelDeleted(channel);
    }),
  );
}
