// Connected databases: each bot may keep the values of its local-base blocks in one SQLite file of
// its own, either a managed file in the data folder or a file that the user names. engine.db records
// the connection in `database_connections` (one row per bot, absolute path), which the backups read.

import { realpathSync, statSync } from 'node:fs';
import { isAbsolute, join, sep } from 'node:path';
import { refuse } from '../protocol/reply.js';
import { inTransaction, openDatabase } from './sqlite.js';
import { ValuePageReader } from './value-pages.js';

export const VALUES_TABLE = 'vorlane_values';
const VALUE_COLUMNS = ['application_id', 'guild_id', 'owner', 'key', 'value', 'updated_at'];
export const VALUES_PAGE_SIZE = 25;

const MESSAGES = {
  noPath: 'Indiquez le chemin du fichier SQLite.',
  notAbsolute: 'Indiquez le chemin complet du fichier SQLite (chemin absolu).',
  missing: 'Fichier introuvable : vérifiez le chemin du fichier SQLite.',
  notFile: 'Ce chemin ne désigne pas un fichier.',
  insideDataFolder:
    'Choisissez un fichier en dehors du dossier de données de Vorlane, ou utilisez la base dédiée à ce bot.',
  unreadable: 'Fichier SQLite illisible : vérifiez ses droits d’accès.',
  notSqlite: 'Ce fichier n’est pas une base SQLite.',
  damaged: 'Base SQLite endommagée : la vérification rapide a échoué.',
  reserved: 'Ce fichier est une base interne de Vorlane : choisissez un autre fichier.',
  badTable: `La table ${VALUES_TABLE} de ce fichier n’a pas la forme attendue.`,
  notConnected: 'Aucune base locale n’est connectée à ce bot.',
  vanished: 'Le fichier de la base connectée est introuvable.',
};

/** What makes a file unfit as a connected database, or null when it may be connected. */
/**
 * The program's own databases, each known by the whole set of tables that makes it: the settings
 * database and an engine database (also their backup copies). One table of a common name is not enough.
 */
const PROGRAM_DATABASES = [
  ['settings', 'schema_migrations', 'bot_profiles'],
  ['database_connections', 'workflows', 'workflow_versions'],
];

function isProgramDatabase(tables) {
  return PROGRAM_DATABASES.some((signature) => signature.every((name) => tables.has(name)));
}

function problemWithFile(path) {
  let info;
  try {
    info = statSync(path);
  } catch {
    return MESSAGES.missing;
  }
  if (!info.isFile()) return MESSAGES.notFile;
  let db;
  try {
    db = openDatabase(path, { readOnly: true });
  } catch {
    return MESSAGES.unreadable;
  }
  try {
    let verdict;
    try {
      verdict = Object.values(db.prepare('PRAGMA quick_check(1)').get() ?? {})[0];
    } catch (error) {
      return /malformed|corrupt/i.test(String(error?.message)) ? MESSAGES.damaged : MESSAGES.notSqlite;
    }
    if (verdict !== 'ok') return MESSAGES.damaged;
    const tables = new Set(
      db
        .prepare("SELECT name FROM sqlite_master WHERE type = 'table'")
        .all()
        .map((row) => row.name),
    );
    return isProgramDatabase(tables) ? MESSAGES.reserved : null;
  } finally {
    db.close();
  }
}

function isExistingFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

function isInside(folder, path) {
  return path === folder || path.startsWith(folder.endsWith(sep) ? folder : folder + sep);
}

export class ConnectedDatabases {
  #dataFolder;
  #restricted;
  /** @type {Map<string, { path: string, db: import('node:sqlite').DatabaseSync, pages?: ValuePageReader }>} */
  #open = new Map();
  #statements;

  constructor({ db, dataFolder, restricted }) {
    this.#dataFolder = dataFolder;
    this.#restricted = restricted;
    this.#statements = {
      pathOf: db.prepare('SELECT file_path FROM database_connections WHERE application_id = ?'),
      connect: db.prepare(
        'INSERT INTO database_connections (application_id, file_path) VALUES (?, ?) ' +
          'ON CONFLICT (application_id) DO UPDATE SET file_path = excluded.file_path',
      ),
      disconnect: db.prepare('DELETE FROM database_connections WHERE application_id = ?'),
    };
  }

  pathOf(applicationId) {
    return this.#statements.pathOf.get(applicationId)?.file_path ?? null;
  }

  managedPath(applicationId) {
    return join(this.#dataFolder, `bot-database-${applicationId}.sqlite`);
  }

  /** Connects the bot's managed file, created when missing. Answers the connected path. */
  connectManaged(applicationId) {
    const path = this.managedPath(applicationId);
    const problem = problemWithFile(path);
    if (problem && problem !== MESSAGES.missing) refuse(problem);
    return this.#connect(applicationId, realpathOrSelf(path));
  }

  /** Connects a file that the user names; it must already be a sound SQLite database of its own. */
  connectFile(applicationId, path) {
    if (!path) refuse(MESSAGES.noPath);
    if (!isAbsolute(path)) refuse(MESSAGES.notAbsolute);
    const problem = problemWithFile(path);
    if (problem) refuse(problem);
    const canonical = realpathSync(path);
    if (this.#restricted && isInside(realpathSync(this.#dataFolder), canonical)) refuse(MESSAGES.insideDataFolder);
    return this.#connect(applicationId, canonical);
  }

  #connect(applicationId, path) {
    const db = openValuesDatabase(path);
    this.#close(applicationId);
    this.#open.set(applicationId, { path, db });
    this.#statements.connect.run(applicationId, path);
    return path;
  }

  disconnect(applicationId) {
    this.#close(applicationId);
    this.#statements.disconnect.run(applicationId);
  }

  /** The values of the bot's connected database; refuses when none is connected or usable. */
  values(applicationId) {
    const path = this.pathOf(applicationId);
    if (!path) refuse(MESSAGES.notConnected);
    // Opening a missing file would silently create an empty one in its place.
    if (!isExistingFile(path)) {
      this.#close(applicationId);
      refuse(MESSAGES.vanished);
    }
    let open = this.#open.get(applicationId);
    if (!open || open.path !== path) {
      this.#close(applicationId);
      open = { path, db: openValuesDatabase(path) };
      this.#open.set(applicationId, open);
    }
    open.pages ??= new ValuePageReader({ path, table: VALUES_TABLE, pageSize: VALUES_PAGE_SIZE });
    return new ValueStore(open.db, open.pages, applicationId);
  }

  #close(applicationId) {
    const open = this.#open.get(applicationId);
    if (!open) return;
    this.#open.delete(applicationId);
    open.pages?.close();
    open.db.close();
  }

  closeAll() {
    for (const applicationId of [...this.#open.keys()]) this.#close(applicationId);
  }
}

function realpathOrSelf(path) {
  try {
    return realpathSync(path);
  } catch {
    return path;
  }
}

/** Opens a connected database read-write with its values table ready. */
function openValuesDatabase(path) {
  const db = openDatabase(path);
  try {
    prepareValuesTable(db);
    return db;
  } catch (error) {
    db.close();
    throw error;
  }
}

function prepareValuesTable(db) {
  db.exec(`CREATE TABLE IF NOT EXISTS ${VALUES_TABLE} (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    owner TEXT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id, owner, key)
  )`);
  const columns = new Set(
    db
      .prepare(`PRAGMA table_info(${VALUES_TABLE})`)
      .all()
      .map((column) => column.name),
  );
  if (!VALUE_COLUMNS.every((column) => columns.has(column))) refuse(MESSAGES.badTable);
  // The database page lists a server's values in key then owner order.
  db.exec(
    `CREATE INDEX IF NOT EXISTS ${VALUES_TABLE}_by_key ON ${VALUES_TABLE} (application_id, guild_id, key, owner)`,
  );
}

/** Values of one bot in its connected database, isolated per server and owner. */
export class ValueStore {
  #db;
  #pages;
  #applicationId;

  /**
   * @param {import('node:sqlite').DatabaseSync} db
   * @param {ValuePageReader} pages
   * @param {string} applicationId
   */
  constructor(db, pages, applicationId) {
    this.#db = db;
    this.#pages = pages;
    this.#applicationId = applicationId;
  }

  /** @returns {Promise<number>} */
  count(guildId) {
    return this.#pages.count(this.#applicationId, guildId);
  }

  /**
   * One page of the values whose key contains `search` literally (no wildcard characters).
   * @returns {Promise<{ entries: { owner: string, key: string, value: string }[], total: number }>}
   */
  page(guildId, search, page) {
    return this.#pages.page(this.#applicationId, guildId, search.toLowerCase(), page);
  }

  get(guildId, owner, key) {
    return this.#db
      .prepare(`SELECT value FROM ${VALUES_TABLE} WHERE application_id = ? AND guild_id = ? AND owner = ? AND key = ?`)
      .get(this.#applicationId, guildId, owner, key)?.value;
  }

  /**
   * Reads the stored value and writes what `decide(current)` answers ({ value, write: store | remove
   * | keep }) in one write transaction, so that concurrent engines never lose an update.
   */
  update(guildId, owner, key, decide) {
    return inTransaction(this.#db, () => {
      const outcome = decide(this.get(guildId, owner, key));
      if (outcome.write === 'store') {
        this.#db
          .prepare(
            `INSERT INTO ${VALUES_TABLE} (application_id, guild_id, owner, key, value, updated_at) VALUES (?, ?, ?, ?, ?, ?) ` +
              'ON CONFLICT (application_id, guild_id, owner, key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at',
          )
          .run(this.#applicationId, guildId, owner, key, outcome.value, new Date().toISOString());
      } else if (outcome.write === 'remove') {
        this.#db
          .prepare(`DELETE FROM ${VALUES_TABLE} WHERE application_id = ? AND guild_id = ? AND owner = ? AND key = ?`)
          .run(this.#applicationId, guildId, owner, key);
      }
      return outcome;
    });
  }
}
