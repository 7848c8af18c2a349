// The local-base actions of the database page: status, connect, disconnect, list and write values.

import { applyStorageOperation } from '@vorlane/model';
import { Refusal } from '../protocol/reply.js';

/** The longest a connection takes to answer, its file's check and its values' count included. */
const CONNECTION_ANSWER_MS = 30_000;

async function status(engine, guildId) {
  const databases = engine.databases;
  const applicationId = engine.runtime.applicationId;
  const path = databases.pathOf(applicationId);
  if (!path) return { connected: false, guildRows: 0 };
  try {
    const guildRows = await databases.values(applicationId).count(guildId);
    const problem = databases.problemOf(applicationId);
    return { connected: true, path, ...(problem && { error: problem }), guildRows };
  } catch (error) {
    if (!(error instanceof Refusal)) throw error;
    return { connected: false, path, error: error.message, guildRows: 0 };
  }
}

/** @satisfies {import('./index.js').ActionTable} */
export const databaseActions = {
  databaseStatus(engine, request) {
    return status(engine, request.guildId);
  },

  async connectDatabase(engine, request) {
    const answerBy = performance.now() + CONNECTION_ANSWER_MS;
    const applicationId = engine.runtime.applicationId;
    try {
      if (request.mode === 'managed') await engine.databases.connectManaged(applicationId);
      else await engine.databases.connectFile(applicationId, request.path);
    } catch (error) {
      if (!(error instanceof Refusal)) throw error;
      return { connected: false, error: error.message, guildRows: 0 };
    }
    engine.log.info('Base SQLite locale connectée.');
    // Counting the values of a very large base takes long: the connection is answered without the
    // count rather than past the time every request is answered in.
    const counted = status(engine, request.guildId);
    const late = new Promise((resolve) => {
      setTimeout(resolve, Math.max(0, answerBy - performance.now()), {
        connected: true,
        path: engine.databases.pathOf(applicationId),
      }).unref();
    });
    return Promise.race([counted, late]);
  },

  disconnectDatabase(engine, request) {
    engine.databases.disconnect(engine.runtime.applicationId);
    engine.log.info('Base SQLite locale déconnectée ; le fichier est conservé.');
    return status(engine, request.guildId);
  },

  listDatabaseValues(engine, request) {
    const values = engine.databases.values(engine.runtime.applicationId);
    return values.page(request.guildId, request.search ?? '', request.page ?? 1);
  },

  async writeDatabaseValue(engine, request) {
    const values = engine.databases.values(engine.runtime.applicationId);
    const { guildId, owner, key, operation, value } = request;
    const outcome = await values.update(guildId, owner, key, (current) =>
      applyStorageOperation('database', operation, current, value),
    );
    return outcome.value;
  },
};
