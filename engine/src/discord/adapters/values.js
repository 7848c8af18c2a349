// Stored values of a run. The `data` blocks keep theirs in engine.db, per bot, server and (for the
// member scope) member. The local-base blocks use the database the user connected for this bot,
// through `engine.connectedValues` when the engine offers it.

import { WorkflowError } from '@vorlane/model';
import { inTransaction } from '../../storage/sqlite.js';

const NO_CONNECTED_BASE = 'Aucune base locale connectée : configurez-la dans la page Base de données.';

export function runValues(engine, { applicationId, guildId, memberId }) {
  const ownerOf = (scope) => (scope === 'member' ? memberId : 'server');
  const data = engine.discord.dataValues;
  const connected = () => engine.connectedValues?.(applicationId, guildId) ?? fail(NO_CONNECTED_BASE);

  const store = {
    get(storage, scope, key) {
      return storage === 'data' ? data.get(applicationId, guildId, ownerOf(scope), key) : connected().get(ownerOf(scope), key);
    },
    set(storage, scope, key, value) {
      if (storage === 'data') data.set(applicationId, guildId, ownerOf(scope), key, value);
      else connected().set(ownerOf(scope), key, value);
    },
    delete(storage, scope, key) {
      if (storage === 'data') data.delete(applicationId, guildId, ownerOf(scope), key);
      else connected().delete(ownerOf(scope), key);
    },
    /** Runs a read-and-write block as one step that no other run can interleave with. */
    atomically(storage, work) {
      if (storage === 'data') return inTransaction(engine.db, work);
      const base = connected();
      return base.atomically ? base.atomically(work) : work();
    },
  };
  return store;
}

function fail(message) {
  throw new WorkflowError(message);
}

export class DataValues {
  #get;
  #set;
  #delete;

  constructor(db) {
    this.#get = db.prepare('SELECT value FROM workflow_data WHERE application_id = ? AND guild_id = ? AND owner = ? AND key = ?');
    this.#set = db.prepare(
      'INSERT INTO workflow_data (application_id, guild_id, owner, key, value) VALUES (?, ?, ?, ?, ?) ' +
        'ON CONFLICT (application_id, guild_id, owner, key) DO UPDATE SET value = excluded.value',
    );
    this.#delete = db.prepare('DELETE FROM workflow_data WHERE application_id = ? AND guild_id = ? AND owner = ? AND key = ?');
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
