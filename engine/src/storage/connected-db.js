// Connected databases: each bot may keep the values of its local-base blocks in one SQLite file of
// its own, either a managed file in the data folder or a file that the user names. engine.db records
// the connection in `database_connections` (one row per bot, absolute path), which the backups read.

import { realpathSync, rmSync, statSync, truncateSync } from 'node:fs';
import { isAbsolute, join, sep } from 'node:path';
import { Refusal, refuse } from '../protocol/reply.js';
import { DatabaseThread } from './database-thread.js';
import { BUSY_TIMEOUT_MS, DATABASE_BUSY, describeStorageFailure, isBusy } from './sqlite.js';
import { serveValueFile } from './value-file-thread.js';
import { READING_DROPPED, ValuePageReader } from './value-pages.js';
import { STATEMENTS, VALUES_INDEX, VALUES_INDEX_COLUMNS, VALUES_TABLE, ValueStore } from './value-store.js';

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

const SQLITE_ERROR = 1;
const SQLITE_READONLY_DBMOVED = 1032;

/** What the user reads of a SQLite failure of the file, by its primary result code. */
const FILE_PROBLEMS = {
  3: MESSAGES.unreadable, // permission denied
  8: MESSAGES.unreadable, // read-only
  11: MESSAGES.damaged, // corrupt
  14: MESSAGES.unreadable, // cannot open
  23: MESSAGES.unreadable, // authorization denied
  26: MESSAGES.notSqlite, // not a database
};

/** The sentence of a SQLite failure of the file; `otherwise` when it says nothing of the file. */
function fileProblem(error, otherwise) {
  const storage = describeStorageFailure(error);
  if (storage) return storage;
  if (error?.errcode === SQLITE_READONLY_DBMOVED) return MESSAGES.vanished;
  return FILE_PROBLEMS[(error?.errcode ?? 0) & 0xff] ?? otherwise;
}

/**
 * Why a file cannot be read (or made ready) as a database, from the failure of its first use: held
 * by another program or on a full disk, unreadable, damaged, or no SQLite base at all.
 */
function readingProblem(error) {
  return fileProblem(error, /malformed|corrupt/i.test(String(error?.message)) ? MESSAGES.damaged : MESSAGES.notSqlite);
}

/**
 * A failure of the connected file while the bot uses it, as a refusal in French: the file's own
 * problem, else that the local operation failed. Failures of anything but SQLite are kept.
 */
function usageRefusal(error) {
  if (error instanceof Refusal || typeof error?.errcode !== 'number') return error;
  return new Refusal(fileProblem(error, READING_DROPPED));
}

/** A thread looking at the file at `path`, read-only or not. */
function fileThread(path, readOnly) {
  return new DatabaseThread(
    serveValueFile,
    {
      path,
      table: VALUES_TABLE,
      columns: VALUE_COLUMNS,
      statements: Object.values(STATEMENTS),
      index: VALUES_INDEX,
      indexColumns: VALUES_INDEX_COLUMNS,
      readOnly,
      busyTimeoutMs: BUSY_TIMEOUT_MS,
    },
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
    /** @type {{ tables: string[], table: 'missing' | 'fit' | 'unfit' }} */
    let inspection;
    try {
      inspection = await thread.ask({ work: 'inspect' });
    } catch (error) {
      refuse(readingProblem(error));
    }
    if (isProgramDatabase(inspection.tables)) refuse(MESSAGES.reserved);
    if (inspection.table === 'unfit') refuse(MESSAGES.badTable);
    const hasTable = inspection.table === 'fit';
    const verdict = thread.ask({ work: 'check' }).then(
      (ok) => (ok ? null : MESSAGES.damaged),
      (error) => readingProblem(error),
    );
    checking = true;
    verdict.finally(() => thread.close());
    // Past the wait, `early` is undefined: the check goes on.
    const early = await Promise.race([verdict, delay(CHECK_WAIT_MS)]);
    if (early === undefined) return { hasTable, lateVerdict: verdict };
    if (early) refuse(early);
    return { hasTable, lateVerdict: null };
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
 * @property {boolean} managed the engine's own file, kept in write-ahead-log mode
 * @property {ValueStore} values
 * @property {ValuePageReader} pages
 * @property {DatabaseThread} file the thread that prepares the file, builds its index and
 *   checkpoints its write-ahead log
 * @property {Promise<boolean>} before what must end before the file is first used: the closing of
 *   the file that it replaces at the same path, answering whether it left nothing of that file there
 * @property {Promise<void> | null} ready the values table made ready; null until asked, and again
 *   after a failure, so that the next use tries again
 * @property {boolean} prepared the values table was once made ready: the file is no longer empty
 * @property {{ path: string, identity: string }[]} sideFiles the write-ahead log and its index
 *   beside the file, as they were once the file was ready
 * @property {string | null} problem what the check found once the file was already connected
 * @property {boolean} checkpointing a checkpoint of its write-ahead log is due and not yet started
 */

export class ConnectedDatabases {
  #dataFolder;
  #restricted;
  #log;
  /** @type {Map<string, OpenDatabase>} */
  #open = new Map();
  /** @type {Map<string, Promise<boolean>>} the last closing of each bot's open file */
  #closing = new Map();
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
    await this.#settle(applicationId);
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
    await this.#settle(applicationId);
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
    /** @type {{ table: 'fit' | 'unfit' } | null} */
    let prepared = null;
    try {
      prepared = await file.ask({ work: 'prepare', writeAheadLog: managed });
    } catch (error) {
      // A base that already holds its values table is read as it is; it is made ready at its first use.
      if (!hasTable) {
        file.close();
        refuse(readingProblem(error));
      }
    }
    if (prepared?.table === 'unfit') {
      file.close();
      refuse(MESSAGES.badTable);
    }
    const closing = this.#close(applicationId);
    const open = this.#opened(applicationId, path, file, managed, closing);
    if (prepared) open.ready = makeReady(open, prepared);
    this.#statements.connect.run(applicationId, path);
    this.#finishInBackground(open, lateVerdict);
    return path;
  }

  /** The open database of a connected file, used once `before` has ended. */
  #opened(applicationId, path, file, managed, before) {
    /** @type {OpenDatabase} */
    const open = {
      path,
      identity: identityOf(statOf(path)),
      managed,
      file,
      values: new ValueStore(path, () => checkpointSoon(open)),
      checkpointing: false,
      pages: new ValuePageReader({ path, table: VALUES_TABLE, pageSize: VALUES_PAGE_SIZE }),
      before,
      ready: null,
      prepared: false,
      sideFiles: [],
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
    // A file put in the place of the one opened (a copy restored, a file replaced or emptied) is the
    // one read, once the connections to the one opened are closed.
    if (!open || open.path !== path || isReplaced(open, info)) {
      const closing = this.#close(applicationId);
      open = this.#opened(applicationId, path, fileThread(path, false), this.#isManaged(applicationId, path), closing);
      this.#finishInBackground(
        open,
        whenReady(open).then(() => null),
      );
    }
    const { values, pages } = usesWhenReady(open);
    return new ConnectedValues(values, pages, applicationId);
  }

  /**
   * Before a file is looked at for a connection: closes the bot's open file when the file at its
   * path is no longer that one, and waits for every earlier file of the bot to be closed.
   */
  async #settle(applicationId) {
    const open = this.#open.get(applicationId);
    if (open && !isReplaced(open, statOf(open.path))) await open.before;
    else await this.#close(applicationId);
  }

  /**
   * Closes the bot's open file, if any; answers once nothing is left of the files that the bot had
   * open, whether that could be made so.
   */
  #close(applicationId) {
    const open = this.#open.get(applicationId);
    if (open) {
      this.#open.delete(applicationId);
      this.#closing.set(applicationId, closeOpen(open));
    }
    return this.#closing.get(applicationId) ?? Promise.resolve(true);
  }

  closeAll() {
    for (const applicationId of [...this.#open.keys()]) this.#close(applicationId);
  }
}

/** The file at the open file's path is another one, or the same one emptied since it was ready. */
function isReplaced(open, info) {
  return identityOf(info) !== open.identity || (open.prepared && info?.size === 0);
}

/**
 * Ends the connections of an open file; answers, once nothing of it or of the files closed before it
 * is left at its path to be taken by the next connection there, whether that could be made so (it
 * never fails).
 *
 * Once the file at the path is no longer the one opened (replaced, or emptied in place), the
 * write-ahead log and the log's index beside it are still the old file's, and the next connection
 * there would read them as its own. A file moved elsewhere first takes its log back, so that it keeps
 * every write made to it. The log is then emptied, so that the last connection to close never copies
 * it back into a file emptied in place; both are removed once every connection to the old file is
 * closed, since one that opens meanwhile finds them by their names.
 * @param {OpenDatabase} open
 * @returns {Promise<boolean>}
 */
async function closeOpen(open) {
  const info = statOf(open.path);
  const stale = isReplaced(open, info) ? open.sideFiles.filter(isStillThere) : [];
  if (stale.length > 0 && identityOf(info) !== open.identity) await takeLogBack(open);
  const log = stale.filter(({ path }) => path.endsWith(WAL_SUFFIX));
  const emptied = attempt(() => log.filter(isStillThere).forEach(({ path }) => truncateSync(path)));
  open.values.close();
  const closed = Promise.allSettled([open.before, open.pages.close(), open.file.close()]);
  // Nothing of this file is left to be taken: what is left is the files closed before it.
  if (stale.length === 0) return open.before;
  await closed;
  return attempt(() => stale.filter(isStillThere).forEach(({ path }) => rmSync(path, { force: true }))) && emptied;
}

/**
 * Copies the log of a file moved away from its path back into that file, once nothing else of the
 * engine reads or writes it, through the connection that its thread still holds on it.
 * @param {OpenDatabase} open
 */
async function takeLogBack(open) {
  open.values.close();
  await open.pages.close();
  await open.file.ask({ work: 'checkpointOpened' }).catch(() => {});
}

/** Runs `work`; answers whether it succeeded. */
function attempt(work) {
  try {
    work();
    return true;
  } catch {
    return false;
  }
}

const WAL_SUFFIX = '-wal';
const SIDE_SUFFIXES = [WAL_SUFFIX, '-shm'];

function isStillThere({ path, identity }) {
  return identityOf(statOf(path)) === identity;
}

/**
 * Answers once the values table of the open file is ready: made when missing, and fit for the
 * engine's statements. A failure is answered as a refusal, and the next use tries again.
 * @param {OpenDatabase} open
 */
function whenReady(open) {
  open.ready ??= makeReady(open);
  return open.ready;
}

/**
 * Makes the values table of the open file ready, once the file it replaces is closed; `prepared` is
 * the answer of a preparation already made.
 * @param {OpenDatabase} open
 * @param {{ table: 'fit' | 'unfit' } | null} prepared
 */
function makeReady(open, prepared = null) {
  const ready = open.before.then(async (clean) => {
    if (!clean) refuse(MESSAGES.unreadable);
    let shape;
    try {
      shape = prepared ?? (await open.file.ask({ work: 'prepare', writeAheadLog: open.managed }));
    } catch (error) {
      // Closed meanwhile (disconnected, or replaced in turn): nothing was written.
      if (!open.values.isOpen) refuse(DATABASE_BUSY);
      refuse(readingProblem(error));
    }
    if (shape.table !== 'fit') refuse(MESSAGES.badTable);
    madeReady(open);
  });
  ready.catch(() => {
    if (open.ready === ready) open.ready = null;
  });
  return ready;
}

/** Notes that the open file's values table is ready, and the log files then beside it. */
function madeReady(open) {
  open.prepared = true;
  open.sideFiles = SIDE_SUFFIXES.map((suffix) => {
    const path = open.path + suffix;
    return { path, identity: identityOf(statOf(path)) };
  }).filter(({ identity }) => identity);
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

/**
 * The uses of an open file, each once its values table is ready. A statement that SQLite refuses
 * for the table (the table dropped, or changed by another program) has the table made ready again
 * and runs once more: the one refused wrote nothing. SQLite's failures are told as the file's own.
 * @param {OpenDatabase} open
 */
function usesWhenReady(open) {
  /**
   * @template T
   * @param {() => Promise<T>} work
   * @returns {Promise<T>}
   */
  async function use(work) {
    try {
      await whenReady(open);
      try {
        return await work();
      } catch (error) {
        if (((error?.errcode ?? 0) & 0xff) !== SQLITE_ERROR) throw error;
        open.ready = null;
        await whenReady(open);
        return await work();
      }
    } catch (error) {
      throw usageRefusal(error);
    }
  }
  return {
    /** @type {Pick<ValueStore, 'update'>} */
    values: { update: (...args) => use(() => open.values.update(...args)) },
    /** @type {Pick<ValuePageReader, 'count' | 'page'>} */
    pages: {
      count: (...args) => use(() => open.pages.count(...args)),
      page: (...args) => use(() => open.pages.page(...args)),
    },
  };
}

/** Values of one bot in its connected database, isolated per server and owner. */
export class ConnectedValues {
  #values;
  #pages;
  #applicationId;

  /**
   * @param {Pick<ValueStore, 'update'>} values
   * @param {Pick<ValuePageReader, 'count' | 'page'>} pages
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
    return this.#values.update(this.#applicationId, guildId, owner, key, decide);
  }
}
