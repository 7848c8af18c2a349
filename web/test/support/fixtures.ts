// What several page tests seed the scripted bridge with: a configured bot, and a bot connected to servers.

/** The first bot, configured with an application and a stored token. */
export const CONFIGURED = {
  configs: { legacy: { applicationId: "123456789012345678", guildId: "", memberEvents: false, minimizeToTray: true } },
  tokens: ["legacy"],
};

export const GUILD = "300000000000000001";
export const OTHER_GUILD = "300000000000000002";
export const GENERAL = "300000000000000010";
export const MEMBER = "400000000000000001";

export const TEST_SERVER = { id: GUILD, name: "Serveur de test", memberCount: 42 };
export const OTHER_SERVER = { id: OTHER_GUILD, name: "Autre serveur", memberCount: 3 };

/** The bridge of a running bot whose gateway is connected to `servers`. */
export const connectedTo = (...servers: { id: string; name: string; memberCount: number }[]) => ({
  status: { status: "connected", guilds: servers },
});
