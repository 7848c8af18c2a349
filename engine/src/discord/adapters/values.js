// Stored values of a run's blocks. The `data` blocks keep theirs in engine.db, per bot, server and (for
// the member scope) member; the local-base blocks use the database connected to the bot. Each block
// reads and writes its one value as a single step that no other run can interleave with.

import { WorkflowError } from '@vorlane/model';

const NO_CONNECTED_BASE = 'Aucune base locale n’est connectée à ce bot.';

/**
 * `step(node, work)`: runs `work(store)` for a storage block as one atomic read-and-write; answers its
 * result. `flushed()`: resolves once the run's writes are on disk, before the run tells Discord anything.
 */
export function runValues(engine, { applicationId, guildId, memberId }) {
  const ownerOf = (scope) => (scope === 'member' ? memberId : 'server');
  const data = engine.discord.dataValues;
  const durable = engine.discord.durableWrites;
  let unflushed = false;

  const dataStore = {
    get: (_storage, scope, key) => data.get(applicationId, guildId, ownerOf(scope), key),
    set: (_storage, scope, key, value) => data.set(applicationId, guildId, ownerOf(scope), key, value),
    delete: (_storage, scope, key) => data.delete(applicationId, guildId, ownerOf(scope), key),
  };

  return {
    async step(node, work) {
      if (node.kind === 'data') {
        unflushed = true;
        return durable.commit(() => work(dataStore));
      }
      const values = engine.databases?.values(applicationId) ?? fail(NO_CONNECTED_BASE);
      let answer;
      await values.update(guildId, ownerOf(node.data.scope), node.data.key, (current) => {
        let outcome = { value: current, write: 'keep' };
        answer = work({
          get: () => current,
          set: (_storage, _scope, _key, value) => (outcome = { value, write: 'store' }),
          delete: () => (outcome = { value: '0', write: 'remove' }),
        });
        return outcome;
      });
      return answer;
    },
    async flushed() {
      if (!unflushed) return;
      await durable.flushed();
      unflushed = false;
    },
  };
}

function fail(message) {
  throw new WorkflowError(message);
}

export class DataValues {
  #get;
  #set;
  #delete;

  constructor(db) {
    this.#get = db.prepare(
      'SELECT value FROM workflow_data WHERE application_id = ? AND guild_id = ? AND owner = ? AND key = ?',
    );
    this.#set = db.prepare(
      'INSERT INTO workflow_data (application_id, guild_id, owner, key, value) VALUES (?, ?, ?, ?, ?) ' +
        'ON CONFLICT (application_id, guild_id, owner, key) DO UPDATE SET value = excluded.value',
    );
    this.#delete = db.prepare(
      'DELETE FROM workflow_data WHERE application_id = ? AND guild_id = ? AND owner = ? AND key = ?',
    );
  }

  get(applicationId, guildId, owner, key) {
    return this.#get.get(applicationId, guildId, owner, key)?.value;
  }

  set(applicationId, guildId, owner, key, value) {
    this.#set.run(applicationId, guildId, owner, key, value);
  }

  delete(applicationId, guildId, owner, key) {
    this.#delete.run(applicationId, guildId, owner, key);
  }
}
