// Module settings of a server. A saved document is in force at once: the modules that run on
// Discord listen to 'modulesChanged'.

import { defaultModulesConfig } from '@vorlane/model';

export function modulesInForce(engine, guildId) {
  return engine.modules.get(engine.runtime.applicationId, guildId) ?? defaultModulesConfig();
}

export function applyModules(engine, guildId, config) {
  engine.modules.put(engine.runtime.applicationId, guildId, config);
  engine.events.emit('modulesChanged', { applicationId: engine.runtime.applicationId, guildId, config });
}

const MEMBER_MODULES = { welcome: 'accueil', departure: 'départ', autorole: 'rôles automatiques' };

/** What the user must know when modules that live on member events are on while the bot receives none. */
export function memberEventsWarning(engine, config) {
  if (engine.runtime.memberEvents) return null;
  const enabled = Object.keys(MEMBER_MODULES).filter((key) => config[key]?.enabled);
  if (enabled.length === 0) return null;
  const names = enabled.map((key) => MEMBER_MODULES[key]).join(', ');
  return `Sans les événements de membres, ces modules restent sans effet : ${names}. Activez les événements de membres dans la configuration du bot.`;
}

/** @satisfies {import('./index.js').ActionTable} */
export const moduleActions = {
  loadModules(engine, { guildId }) {
    return modulesInForce(engine, guildId);
  },

  saveModules(engine, { guildId, config }) {
    applyModules(engine, guildId, config);
    engine.log.info('Modules du serveur enregistrés et appliqués.');
    const warning = memberEventsWarning(engine, config);
    if (!warning) return undefined;
    engine.log.warn(warning);
    return { warnings: [warning] };
  },
};
