// Connected databases: each bot may keep the values of its local-base blocks in one SQLite file of
// its own, either a managed file in the data folder or a file that the user names. engine.db records
// the connection in `database_connections` (one row per bot, absolute path), which the backups read.

import { realpathSync, statSync } from 'node:fs';
import { isAbsolute, join, sep } from 'node:path';
import { Refusal, refuse } from '../protocol/reply.js';
import { DatabaseThread } from './database-thread.js';
import { BUSY_TIMEOUT_MS, describeStorageFailure, isBusy } from './sqlite.js';
import { serveValueFile } from './value-file-thread.js';
import { ValuePageReader } from './value-pages.js';
import { VALUES_INDEX, VALUES_TABLE, ValueStore } from './value-store.js';

export { VALUES_TABLE };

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

/**
 * The program's own databases, each known by the whole set of tables that makes it: the settings
 * database and an engine database (also their backup copies). One table of a common name is not enough.
 */
const PROGRAM_DATABASES = [
  ['settings', 'schema_migrations', 'bot_profiles'],
  ['database_connections', 'workflows', 'workflow_versions'],
];

function isProgramDatabase(tables) {
  return PROGRAM_DATABASES.some((signature) => signature.every((name) => tables.includes(name)));
}

/**
 * How long a connection waits for the quick check of the file. A larger file is connected once this
 * time has passed, while its check goes on: a file of any size can be connected.
 */
const CHECK_WAIT_MS = 15_000;

/** Writes are copied back from the write-ahead log together, this long after the first of them. */
const CHECKPOINT_DELAY_MS = 1000;

/** The wait before the index is tried again on a file that another program holds. */
const INDEX_RETRY_MS = 2000;

const SQLITE_CANTOPEN = 14;
const SQLITE_READONLY = 8;
const SQLITE_READONLY_DBMOVED = 1032;

/**
 * Why a file cannot be read (or made ready) as a database, from the failure of its first use: held
 * by another program or on a full disk, unreadable, damaged, or no SQLite base at all.
 */
function readingProblem(error) {
  const storage = describeStorageFailure(error);
  if (storage) return storage;
  const code = (error?.errcode ?? 0) & 0xff;
  if (code === SQLITE_CANTOPEN || code === SQLITE_READONLY) return MESSAGES.unreadable;
  return /malformed|corrupt/i.test(String(error?.message)) ? MESSAGES.damaged : MESSAGES.notSqlite;
}

/** A thread looking at the file at `path`, read-only or not. */
function fileThread(path, readOnly) {
  return new DatabaseThread(
    serveValueFile,
    { path, table: VALUES_TABLE, index: VALUES_INDEX, readOnly, busyTimeoutMs: BUSY_TIMEOUT_MS },
    () => new Refusal(MESSAGES.unreadable),
  );
}

/**
 * Reads what the file holds and checks it, on a thread of its own. Refuses a file that is not a fit
 * database; answers the check's verdict still to come (a refusal's sentence or null) when the check
 * takes longer than CHECK_WAIT_MS, else null.
 * @returns {Promise<{ hasTable: boolean, lateVerdict: Promise<string | null> | null }>}
 */
async function checkFile(path) {
  const thread = fileThread(path, true);
  let checking = false;
  try {
    /** @type {{ tables: string[], columns: string[] | null }} */
    let inspection;
    try {
      inspection = await thread.ask({ work: 'inspect' });
    } catch (error) {
      refuse(readingProblem(error));
    }
    if (isProgramDatabase(inspection.tables)) refuse(MESSAGES.reserved);
    const { columns } = inspection;
    if (columns && !VALUE_COLUMNS.every((column) => columns.includes(column))) refuse(MESSAGES.badTable);
    const verdict = thread.ask({ work: 'check' }).then(
      (ok) => (ok ? null : MESSAGES.damaged),
      (error) => readingProblem(error),
    );
    checking = true;
    verdict.finally(() => thread.close());
    // Past the wait, `early` is undefined: the check goes on.
    const early = await Promise.race([verdict, delay(CHECK_WAIT_MS)]);
    if (early === undefined) return { hasTable: columns !== null, lateVerdict: verdict };
    if (early) refuse(early);
    return { hasTable: columns !== null, lateVerdict: null };
  } finally {
    if (!checking) thread.close();
  }
}

/** @returns {Promise<undefined>} */
function delay(milliseconds) {
  return new Promise((resolve) => setTimeout(() => resolve(undefined), milliseconds).unref());
}

function isInside(folder, path) {
  return path === folder || path.startsWith(folder.endsWith(sep) ? folder : folder + sep);
}

/**
 * @typedef {object} OpenDatabase
 * @property {string} path
 * @property {string} identity the file's device and inode when it was opened
 * @property {ValueStore} values
 * @property {ValuePageReader} pages
 * @property {DatabaseThread} file the thread that prepares the file, builds its index and
 *   checkpoints its write-ahead log
 * @property {string | null} problem what the check found once the file was already connected
 * @property {boolean} checkpointing a checkpoint of its write-ahead log is due and not yet started
 */

export class ConnectedDatabases {
  #dataFolder;
  #restricted;
  #log;
  /** @type {Map<string, OpenDatabase>} */
  #open = new Map();
  #statements;

  /** @param {{ db: import('node:sqlite').DatabaseSync, dataFolder: string, restricted: boolean, log: { error: (message: string) => void } }} engine */
  constructor({ db, dataFolder, restricted, log }) {
    this.#dataFolder = dataFolder;
    this.#restricted = restricted;
    this.#log = log;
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
  async connectManaged(applicationId) {
    const path = this.managedPath(applicationId);
    const exists = statOf(path);
    if (exists && !exists.isFile()) refuse(MESSAGES.notFile);
    const checked = exists ? await checkFile(path) : { hasTable: false, lateVerdict: null };
    return this.#connect(applicationId, realpathOrSelf(path), checked, true);
  }

  /** Connects a file that the user names; it must already be a sound SQLite database of its own. */
  async connectFile(applicationId, path) {
    if (!path) refuse(MESSAGES.noPath);
    if (!isAbsolute(path)) refuse(MESSAGES.notAbsolute);
    const info = statOf(path);
    if (!info) refuse(MESSAGES.missing);
    if (!info.isFile()) refuse(MESSAGES.notFile);
    const checked = await checkFile(path);
    const canonical = realpathSync(path);
    if (this.#restricted && isInside(realpathSync(this.#dataFolder), canonical)) refuse(MESSAGES.insideDataFolder);
    return this.#connect(applicationId, canonical, checked, false);
  }

  /** The bot's managed file, which the engine alone uses, reads while it writes. */
  #isManaged(applicationId, path) {
    return path === realpathOrSelf(this.managedPath(applicationId));
  }

  async #connect(applicationId, path, { hasTable, lateVerdict }, managed) {
    const file = fileThread(path, false);
    try {
      await file.ask({ work: 'prepare', writeAheadLog: managed });
    } catch (error) {
      // A base that already holds its values table is read as it is, even where it cannot be written.
      if (!hasTable) {
        file.close();
        refuse(readingProblem(error));
      }
    }
    this.#close(applicationId);
    const open = this.#opened(applicationId, path, file);
    this.#statements.connect.run(applicationId, path);
    this.#finishInBackground(open, lateVerdict);
    return path;
  }

  /** The open database of a connected file; its values table is ready or being made. */
  #opened(applicationId, path, file) {
    /** @type {OpenDatabase} */
    const open = {
      path,
      identity: identityOf(statOf(path)),
      file,
      values: new ValueStore(path, () => checkpointSoon(open)),
      checkpointing: false,
      pages: new ValuePageReader({ path, table: VALUES_TABLE, pageSize: VALUES_PAGE_SIZE }),
      problem: null,
    };
    this.#open.set(applicationId, open);
    return open;
  }

  /**
   * After the file is connected: the end of a check that took long, then the key index of the
   * database page, built once. A base that cannot take the index (read-only, full disk) is read
   * without it, as it can be, and the next opening tries again; one held by another program is tried
   * again while it stays connected.
   */
  async #finishInBackground(open, lateVerdict) {
    try {
      const problem = await (lateVerdict ?? null);
      if (problem) {
        open.problem = problem;
        this.#log.error(problem);
      }
      for (;;) {
        try {
          await open.file.ask({ work: 'index' });
          return;
        } catch (error) {
          if (!isBusy(error)) return;
        }
        await delay(INDEX_RETRY_MS);
        if (!open.values.isOpen) return;
      }
    } catch {
      // The file went away or was disconnected meanwhile.
    } finally {
      checkpointSoon(open);
    }
  }

  disconnect(applicationId) {
    this.#close(applicationId);
    this.#statements.disconnect.run(applicationId);
  }

  /** What the check found once the file was connected, or null. */
  problemOf(applicationId) {
    return this.#open.get(applicationId)?.problem ?? null;
  }

  /** The values of the bot's connected database; refuses when none is connected or usable. */
  values(applicationId) {
    const path = this.pathOf(applicationId);
    if (!path) refuse(MESSAGES.notConnected);
    // Opening a missing file would silently create an empty one in its place.
    const info = statOf(path);
    if (!info?.isFile()) {
      this.#close(applicationId);
      refuse(MESSAGES.vanished);
    }
    let open = this.#open.get(applicationId);
    // A file put in the place of the one opened (a copy restored, a file replaced) is the one read.
    if (!open || open.path !== path || open.identity !== identityOf(info)) {
      this.#close(applicationId);
      const file = fileThread(path, false);
      open = this.#opened(applicationId, path, file);
      const prepared = file.ask({ work: 'prepare', writeAheadLog: this.#isManaged(applicationId, path) });
      this.#finishInBackground(
        open,
        prepared.then(() => null),
      );
    }
    return new ConnectedValues(open.values, open.pages, applicationId);
  }

  #close(applicationId) {
    const open = this.#open.get(applicationId);
    if (!open) return;
    this.#open.delete(applicationId);
    open.pages.close();
    open.file.close();
    open.values.close();
  }

  closeAll() {
    for (const applicationId of [...this.#open.keys()]) this.#close(applicationId);
  }
}

/**
 * A file in write-ahead-log mode (the managed file) has its log copied back into it by the file's
 * thread, a moment after the writes, never by the writes themselves on the engine's main thread.
 * @param {OpenDatabase} open
 */
function checkpointSoon(open) {
  if (open.checkpointing) return;
  open.checkpointing = true;
  delay(CHECKPOINT_DELAY_MS)
    .then(() => {
      // A write made while this checkpoint runs asks for the next one.
      open.checkpointing = false;
      return open.values.isOpen && open.file.ask({ work: 'checkpoint' });
    })
    .catch(() => {});
}

function statOf(path) {
  try {
    return statSync(path);
  } catch {
    return null;
  }
}

function identityOf(info) {
  return info ? `${info.dev}:${info.ino}` : '';
}

function realpathOrSelf(path) {
  try {
    return realpathSync(path);
  } catch {
    return path;
  }
}

/** Values of one bot in its connected database, isolated per server and owner. */
export class ConnectedValues {
  #values;
  #pages;
  #applicationId;

  /**
   * @param {ValueStore} values
   * @param {ValuePageReader} pages
   * @param {string} applicationId
   */
  constructor(values, pages, applicationId) {
    this.#values = values;
    this.#pages = pages;
    this.#applicationId = applicationId;
  }

  /** @returns {Promise<number>} */
  count(guildId) {
    return this.#pages.count(this.#applicationId, guildId);
  }

  /**
   * One page of the values whose key contains `search` literally (no wildcard characters), whatever
   * the case of its ASCII letters.
   * @returns {Promise<{ entries: import('./value-pages.js').ShownValue[], total: number }>}
   */
  page(guildId, search, page) {
    return this.#pages.page(this.#applicationId, guildId, search, page);
  }

  /**
   * Reads the stored value and writes what `decide(current)` answers ({ value, write: store | remove
   * | keep }) in one write transaction, so that concurrent engines never lose an update.
   * @returns {Promise<{ value: string, write: 'store' | 'remove' | 'keep' }>}
   */
  update(guildId, owner, key, decide) {
    return this.#values.update(this.#applicationId, guildId, owner, key, decide).catch((error) => {
      // The file was deleted or replaced while it was being written.
      if (error?.errcode === SQLITE_READONLY_DBMOVED) refuse(MESSAGES.vanished);
      throw error;
    });
  }
}
