// The workflow rows that publication and runs work on: a command is found by its record id (the
// interface) or by its Discord command id (a member's interaction), never by its name.

import { storedDocument, storedName } from '../../storage/stored-json.js';

export class PublishedWorkflows {
  #byId;
  #byCommandId;
  #publishedNames;
  #publish;

  constructor(db) {
    const columns =
      'id, guild_id, revision, published_revision, enabled, CAST(draft AS BLOB) AS draft, ' +
      'CAST(published AS BLOB) AS published, discord_command_id';
    this.#byId = db.prepare(`SELECT ${columns} FROM workflows WHERE application_id = ? AND guild_id = ? AND id = ?`);
    this.#byCommandId = db.prepare(
      `SELECT ${columns} FROM workflows WHERE application_id = ? AND guild_id = ? AND discord_command_id = ?`,
    );
    this.#publishedNames = db.prepare(
      'SELECT id, published FROM workflows WHERE application_id = ? AND guild_id = ? AND id <> ? AND published IS NOT NULL',
    );
    this.#publish = db.prepare(
      'UPDATE workflows SET published = ?, published_revision = ?, discord_command_id = ?, updated_at = ? ' +
        'WHERE application_id = ? AND guild_id = ? AND id = ? AND revision = ?',
    );
  }

  byId(applicationId, guildId, id) {
    return rowOf(this.#byId.get(applicationId, guildId, id));
  }

  byCommandId(applicationId, guildId, commandId) {
    return rowOf(this.#byCommandId.get(applicationId, guildId, commandId));
  }

  /**
   * Whether another command of the server is published under `name`. One whose published copy is
   * damaged past reading its name holds no other back.
   */
  nameTaken(applicationId, guildId, id, name) {
    return this.#publishedNames.all(applicationId, guildId, id).some((row) => storedName(row.published) === name);
  }

  /** Makes `revision` the version in force; false when the draft changed meanwhile. */
  markPublished(applicationId, guildId, id, { revision, document, commandId }) {
    const changes = this.#publish.run(
      JSON.stringify(document),
      revision,
      commandId,
      new Date().toISOString(),
      applicationId,
      guildId,
      id,
      revision,
    );
    return changes.changes === 1;
  }
}

/**
 * The command of a row, its documents checked whole: a document damaged on disk is null, so that a
 * damaged draft keeps the published copy in force and a damaged published copy never runs.
 */
function rowOf(row) {
  if (!row) return undefined;
  return {
    id: row.id,
    guildId: row.guild_id,
    revision: row.revision,
    publishedRevision: row.published_revision ?? undefined,
    enabled: row.enabled === 1,
    draft: storedDocument(row.draft),
    published: row.published === null ? undefined : storedDocument(row.published),
    commandId: row.discord_command_id ?? undefined,
  };
}
