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

/** @type {import('./index.js').ActionTable} */
export const moduleActions = {
  loadModules(engine, { guildId }) {
    return modulesInForce(engine, guildId);
  },

  saveModules(engine, { guildId, config }) {
    applyModules(engine, guildId, config);
    engine.log.info('Modules du serveur enregistrés et appliqués.');
  },
};
