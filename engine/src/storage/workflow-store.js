// Saved slash commands: each keeps its draft, the copy in force on Discord, and one version per save.
// Saves are optimistic: a save names the revision it started from and is refused if another save
// came first.

import { DAMAGED_VERSION } from '@vorlane/model';
import { refuse } from '../protocol/reply.js';
import { writeWithinListBudget } from './list-budget.js';
import { inTransaction } from './sqlite.js';
import { storedDocument, storedListedDocument, storedOutline } from './stored-json.js';

export const VERSIONS_PAGE_SIZE = 20;

export const WORKFLOW_MESSAGES = {
  unknown: 'Commande introuvable.',
  unknownVersion: 'Version introuvable.',
  damagedVersion: DAMAGED_VERSION,
  conflict: 'Cette commande a été modifiée entre-temps : rechargez-la avant de l’enregistrer.',
  revisionMissing: 'Révision attendue manquante : rechargez la commande avant de l’enregistrer.',
  listFull:
    'Enregistrement impossible : les commandes de ce serveur atteignent la taille maximale. Allégez une commande existante, puis réessayez.',
};

/** The record of a row, with its documents as `documents` holds them (by default, read from the row). */
function toRecord(row, documents = parsedDocuments(row)) {
  const record = { id: row.id, revision: row.revision };
  if (row.published_revision !== null) record.publishedRevision = row.published_revision;
  record.enabled = row.enabled === 1;
  if (documents.published !== undefined) record.published = documents.published;
  record.draft = documents.draft;
  return record;
}

function parsedDocuments(row) {
  return { draft: JSON.parse(row.draft), published: row.published === null ? undefined : JSON.parse(row.published) };
}

/**
 * The record of a listed row, its documents read with `readDocument`; null when its draft or its
 * published document is damaged.
 */
function listedRecord(row, readDocument) {
  const draft = readDocument(row.draft);
  const published = row.published === null ? undefined : readDocument(row.published);
  return draft && published !== null ? toRecord(row, { draft, published }) : null;
}

export class WorkflowStore {
  #db;
  #statements;

  constructor(db) {
    this.#db = db;
    this.#statements = {
      list: db.prepare(
        'SELECT id, revision, published_revision, enabled, CAST(draft AS BLOB) AS draft, CAST(published AS BLOB) AS published ' +
          'FROM workflows WHERE application_id = ? AND guild_id = ? ORDER BY created_at, id',
      ),
      // The list's size in a reply, at most, whatever is published later: publishing puts a copy of
      // the draft in place of the published document, so each record counts its draft and the larger
      // of its draft and its published document.
      listBytes: db.prepare(
        'SELECT coalesce(sum(octet_length(draft) + max(octet_length(draft), coalesce(octet_length(published), 0))), 0) ' +
          '+ count(*) * ? AS bytes FROM workflows WHERE application_id = ? AND guild_id = ?',
      ),
      get: db.prepare('SELECT * FROM workflows WHERE application_id = ? AND guild_id = ? AND id = ?'),
      insert: db.prepare(
        'INSERT INTO workflows (application_id, guild_id, id, revision, enabled, draft, created_at, updated_at) ' +
          'VALUES (?, ?, ?, 1, ?, ?, ?, ?)',
      ),
      updateDraft: db.prepare(
        'UPDATE workflows SET revision = ?, draft = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
      setEnabled: db.prepare(
        'UPDATE workflows SET enabled = ?, updated_at = ? WHERE application_id = ? AND guild_id = ? AND id = ?',
      ),
      addVersion: db.prepare(
        'INSERT INTO workflow_versions (application_id, guild_id, workflow_id, revision, document, origin, saved_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
      ),
      countVersions: db.prepare(
        'SELECT count(*) AS n FROM workflow_versions WHERE application_id = ? AND guild_id = ? AND workflow_id = ?',
      ),
      versions: db.prepare(
        'SELECT revision, CAST(document AS BLOB) AS document, origin, saved_at FROM workflow_versions ' +
          'WHERE application_id = ? AND guild_id = ? AND workflow_id = ? ' +
          'ORDER BY revision DESC LIMIT ? OFFSET ?',
      ),
      version: db.prepare(
        'SELECT CAST(document AS BLOB) AS document FROM workflow_versions ' +
          'WHERE application_id = ? AND guild_id = ? AND workflow_id = ? AND revision = ?',
      ),
    };
  }

  /**
   * The server's commands; one whose stored documents are damaged is left out, hiding none of the
   * others. Their documents are checked as far as the pages' lists need them, or whole with `storedDocument`.
   */
  list(applicationId, guildId, readDocument = storedListedDocument) {
    return this.#statements.list.all(applicationId, guildId).flatMap((row) => listedRecord(row, readDocument) ?? []);
  }

  /** The record, or a refusal for an id that this server does not hold. */
  get(applicationId, guildId, id) {
    const row = this.#statements.get.get(applicationId, guildId, id);
    if (!row) refuse(WORKFLOW_MESSAGES.unknown);
    return toRecord(row);
  }

  has(applicationId, guildId, id) {
    return this.#statements.get.get(applicationId, guildId, id) !== undefined;
  }

  /** Creates a command (no `id`) or saves a new revision of one; `draft` has passed validation. */
  save(applicationId, guildId, { id, expectedRevision, draft, origin = 'saved' }) {
    return inTransaction(this.#db, () => {
      if (id === undefined) return this.#create(applicationId, guildId, crypto.randomUUID(), draft, origin);
      const current = this.get(applicationId, guildId, id);
      if (expectedRevision === undefined) refuse(WORKFLOW_MESSAGES.revisionMissing);
      if (expectedRevision !== current.revision) refuse(WORKFLOW_MESSAGES.conflict);
      return this.#newRevision(applicationId, guildId, id, current.revision + 1, draft, origin);
    });
  }

  /** Writes a command under a given id: a new command, or a new revision of the one already there. */
  put(applicationId, guildId, id, draft, origin) {
    const row = this.#statements.get.get(applicationId, guildId, id);
    if (!row) return this.#create(applicationId, guildId, id, draft, origin);
    return this.#newRevision(applicationId, guildId, id, row.revision + 1, draft, origin);
  }

  restore(applicationId, guildId, { id, revision, expectedRevision }) {
    return inTransaction(this.#db, () => {
      const current = this.get(applicationId, guildId, id);
      if (expectedRevision !== current.revision) refuse(WORKFLOW_MESSAGES.conflict);
      const document = this.version(applicationId, guildId, id, revision);
      return this.#newRevision(applicationId, guildId, id, current.revision + 1, document, 'restored');
    });
  }

  setEnabled(applicationId, guildId, id, enabled) {
    return inTransaction(this.#db, () => this.putEnabled(applicationId, guildId, id, enabled));
  }

  /** Sets the enabled flag inside the caller's transaction. */
  putEnabled(applicationId, guildId, id, enabled) {
    this.get(applicationId, guildId, id);
    this.#statements.setEnabled.run(enabled ? 1 : 0, new Date().toISOString(), applicationId, guildId, id);
    return this.get(applicationId, guildId, id);
  }

  versions(applicationId, guildId, id, page) {
    const current = this.get(applicationId, guildId, id);
    const total = this.#statements.countVersions.get(applicationId, guildId, id).n;
    const rows = this.#statements.versions.all(
      applicationId,
      guildId,
      id,
      VERSIONS_PAGE_SIZE,
      (page - 1) * VERSIONS_PAGE_SIZE,
    );
    // A damaged version is listed among the others, marked, so that the intact ones stay in reach.
    const versions = rows.map((row) => {
      const outline = storedOutline(row.document);
      return {
        revision: row.revision,
        name: outline?.name ?? '',
        blocks: outline?.blocks ?? 0,
        savedAt: row.saved_at,
        published: current.publishedRevision === row.revision,
        origin: row.origin,
        ...(outline ? {} : { damaged: true }),
      };
    });
    return { versions, total };
  }

  version(applicationId, guildId, id, revision) {
    this.get(applicationId, guildId, id);
    const row = this.#statements.version.get(applicationId, guildId, id, revision);
    if (!row) refuse(WORKFLOW_MESSAGES.unknownVersion);
    return storedDocument(row.document) ?? refuse(WORKFLOW_MESSAGES.damagedVersion);
  }

  #create(applicationId, guildId, id, draft, origin) {
    this.#withinBudget(applicationId, guildId, () => {
      const now = new Date().toISOString();
      const text = JSON.stringify(draft);
      this.#statements.insert.run(applicationId, guildId, id, 1, text, now, now);
      this.#statements.addVersion.run(applicationId, guildId, id, 1, text, origin, now);
    });
    return this.get(applicationId, guildId, id);
  }

  #newRevision(applicationId, guildId, id, revision, draft, origin) {
    this.#withinBudget(applicationId, guildId, () => {
      const now = new Date().toISOString();
      const text = JSON.stringify(draft);
      this.#statements.updateDraft.run(revision, text, now, applicationId, guildId, id);
      this.#statements.addVersion.run(applicationId, guildId, id, revision, text, origin, now);
    });
    return this.get(applicationId, guildId, id);
  }

  /** Runs a write of the caller's transaction, refused when the server's list would outgrow a reply. */
  #withinBudget(applicationId, guildId, write) {
    writeWithinListBudget(this.#statements.listBytes, [applicationId, guildId], write, WORKFLOW_MESSAGES.listFull);
  }
}
