// Reusable blocks of a server: a named workflow document with a revision that each save increments.

import { refuse } from '../protocol/reply.js';
import { writeWithinListBudget } from './list-budget.js';
import { inTransaction } from './sqlite.js';
import { storedListedDocument } from './stored-json.js';

const UNKNOWN = 'Bloc réutilisable introuvable.';
const LIST_FULL =
  'Enregistrement impossible : les blocs réutilisables de ce serveur atteignent la taille maximale. Allégez un bloc existant, puis réessayez.';

function toRecord(row, document = JSON.parse(row.document)) {
  return {
    id: row.id,
    name: row.name,
    revision: row.revision,
    document,
    updatedAt: row.updated_at,
  };
}

export class CompositionStore {
  #db;
  #statements;

  constructor(db) {
    this.#db = db;
    this.#statements = {
      list: db.prepare(
        'SELECT id, name, revision, CAST(document AS BLOB) AS document, updated_at FROM compositions ' +
          'WHERE application_id = ? AND guild_id = ? ORDER BY name, id',
      ),
      listBytes: db.prepare(
        'SELECT coalesce(sum(octet_length(document)), 0) + count(*) * ? AS bytes FROM compositions ' +
          'WHERE application_id = ? AND guild_id = ?',
      ),
      get: db.prepare('SELECT * FROM compositions WHERE application_id = ? AND guild_id = ? AND id = ?'),
      insert: db.prepare(
        'INSERT INTO compositions (application_id, guild_id, id, name, revision, document, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?)',
      ),
      update: db.prepare(
        'UPDATE compositions SET name = ?, revision = revision + 1, document = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
    };
  }

  /**
   * The server's blocks; one whose stored document is damaged is left out, hiding none of the others.
   * Their documents are checked as far as the pages' lists need them, or whole with `storedDocument`.
   */
  list(applicationId, guildId, readDocument = storedListedDocument) {
    return this.#statements.list.all(applicationId, guildId).flatMap((row) => {
      const document = readDocument(row.document);
      return document ? [toRecord(row, document)] : [];
    });
  }

  /** Creates a block (no `id`) or replaces one; an unknown `id` is refused. */
  save(applicationId, guildId, { id, name, document }) {
    return inTransaction(this.#db, () => {
      if (id !== undefined && !this.#statements.get.get(applicationId, guildId, id)) refuse(UNKNOWN);
      return this.put(applicationId, guildId, id ?? crypto.randomUUID(), name, document);
    });
  }

  /**
   * Writes a block under a given id, new or replaced, inside the caller's transaction; refused when
   * the server's list would outgrow a reply.
   */
  put(applicationId, guildId, id, name, document) {
    const write = () => {
      const now = new Date().toISOString();
      const text = JSON.stringify(document);
      const { changes } = this.#statements.update.run(name, text, now, applicationId, guildId, id);
      if (changes === 0) this.#statements.insert.run(applicationId, guildId, id, name, text, now);
    };
    writeWithinListBudget(this.#statements.listBytes, [applicationId, guildId], write, LIST_FULL);
    return toRecord(this.#statements.get.get(applicationId, guildId, id));
  }
}
