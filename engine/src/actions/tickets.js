// Ticket settings and the list of recent tickets of a server.

/** @satisfies {import('./index.js').ActionTable} */
export const ticketActions = {
  loadTickets(engine, { guildId }) {
    return engine.ticketSettings.get(engine.runtime.applicationId, guildId) ?? null;
  },

  saveTickets(engine, { guildId, config }) {
    engine.ticketSettings.put(engine.runtime.applicationId, guildId, config);
    engine.log.info('Réglages des tickets enregistrés.');
  },

  listTickets(engine, { guildId }) {
    const { runtime } = engine;
    const guild = runtime.state === 'connected' ? runtime.client?.guilds.cache.get(guildId) : undefined;
    if (guild) engine.discord.tickets.closeGone(guild);
    return engine.tickets.list(runtime.applicationId, guildId);
  },
};
