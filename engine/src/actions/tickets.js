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
    return engine.tickets.list(engine.runtime.applicationId, guildId);
  },
};
