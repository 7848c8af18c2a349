// The file of a connected database: the checks that it passes before it is connected, the open file
// with the threads that look at it, its values table made ready, its write-ahead log copied back into
// it, and its closing, after which nothing of it (its log above all) is taken by the next file
// connected at its path.

import { realpathSync, rmSync, statSync, truncateSync } from 'node:fs';
import { Refusal, refuse } from '../protocol/reply.js';
import { DatabaseThread } from './database-thread.js';
import { BUSY_TIMEOUT_MS, DATABASE_BUSY, describeStorageFailure, isBusy } from './sqlite.js';
import { serveValueFile } from './value-file-thread.js';
import { ValuePageReader } from './value-pages.js';
import { STATEMENTS, VALUES_INDEX, VALUES_INDEX_COLUMNS, VALUES_TABLE, ValueStore } from './value-store.js';

const VALUE_COLUMNS = ['application_id', 'guild_id', 'owner', 'key', 'value', 'updated_at'];
const VALUES_PAGE_SIZE = 25;

export const FILE_MESSAGES = {
  notFile: 'Ce chemin ne désigne pas un fichier.',
  unreadable: 'Fichier SQLite illisible : vérifiez ses droits d’accès.',
  notSqlite: 'Ce fichier n’est pas une base SQLite.',
  damaged: 'Base SQLite endommagée : la vérification rapide a échoué.',
  reserved: 'Ce fichier est une base interne de Vorlane : choisissez un autre fichier.',
  badTable: `La table ${VALUES_TABLE} de ce fichier n’a pas la forme attendue.`,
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

const SQLITE_READONLY_DBMOVED = 1032;

/** What the user reads of a SQLite failure of the file, by its primary result code. */
const FILE_PROBLEMS = {
  3: FILE_MESSAGES.unreadable, // permission denied
  8: FILE_MESSAGES.unreadable, // read-only
  11: FILE_MESSAGES.damaged, // corrupt
  14: FILE_MESSAGES.unreadable, // cannot open
  23: FILE_MESSAGES.unreadable, // authorization denied
  26: FILE_MESSAGES.notSqlite, // not a database
};

/** The sentence of a SQLite failure of the file; `otherwise` when it says nothing of the file. */
export function fileProblem(error, otherwise) {
  const storage = describeStorageFailure(error);
  if (storage) return storage;
  if (error?.errcode === SQLITE_READONLY_DBMOVED) return FILE_MESSAGES.vanished;
  return FILE_PROBLEMS[(error?.errcode ?? 0) & 0xff] ?? otherwise;
}

/**
 * Why a file cannot be read (or made ready) as a database, from the failure of its first use: held
 * by another program or on a full disk, unreadable, damaged, or no SQLite base at all.
 */
export function readingProblem(error) {
  return fileProblem(
    error,
    /malformed|corrupt/i.test(String(error?.message)) ? FILE_MESSAGES.damaged : FILE_MESSAGES.notSqlite,
  );
}

/** A thread looking at the file at `path`, read-only or not. */
export function fileThread(path, readOnly) {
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
    () => new Refusal(FILE_MESSAGES.unreadable),
  );
}

/**
 * Reads what the file holds and checks it, on a thread of its own. Refuses a file that is not a fit
 * database; answers the check's verdict still to come (a refusal's sentence or null) when the check
 * takes longer than CHECK_WAIT_MS, else null.
 * @returns {Promise<{ hasTable: boolean, lateVerdict: Promise<string | null> | null }>}
 */
export async function checkFile(path) {
  refuseSpecialSideFiles(path);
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
    if (isProgramDatabase(inspection.tables)) refuse(FILE_MESSAGES.reserved);
    if (inspection.table === 'unfit') refuse(FILE_MESSAGES.badTable);
    const hasTable = inspection.table === 'fit';
    const verdict = thread.ask({ work: 'check' }).then(
      (ok) => (ok ? null : FILE_MESSAGES.damaged),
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
 * @property {() => void} closeReplaced closes it, as its next use would, once the file at its path
 *   is another one or emptied
 */

/**
 * The open database of a connected file, used once `before` has ended.
 * @param {string} path
 * @param {DatabaseThread} file
 * @param {boolean} managed
 * @param {Promise<boolean>} before
 * @param {() => void} closeReplaced
 * @returns {OpenDatabase}
 */
export function openFile(path, file, managed, before, closeReplaced) {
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
    closeReplaced,
  };
  return open;
}

/**
 * After the file is connected: the end of a check that took long, then the key index of the
 * database page, built once. A base that cannot take the index (read-only, full disk) is read
 * without it, as it can be, and the next opening tries again; one held by another program is tried
 * again while it stays connected.
 */
export async function finishInBackground(open, lateVerdict, log) {
  try {
    const problem = await (lateVerdict ?? null);
    if (problem) {
      open.problem = problem;
      log.error(problem);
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

/** The file at the open file's path is another one, or the same one emptied since it was ready. */
export function isReplaced(open, info) {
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
export async function closeOpen(open) {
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
const JOURNAL_SUFFIX = '-journal';

/**
 * Refuses a base beside which SQLite would open something other than a file as its own: its journal,
 * its write-ahead log or the log's index. A named pipe there holds the base's first read until
 * something writes into the pipe, which may be never.
 */
export function refuseSpecialSideFiles(path) {
  for (const suffix of [JOURNAL_SUFFIX, ...SIDE_SUFFIXES]) {
    const info = statOf(path + suffix);
    if (info && !info.isFile()) refuse(FILE_MESSAGES.unreadable);
  }
}

function isStillThere({ path, identity }) {
  return identityOf(statOf(path)) === identity;
}

/**
 * Answers once the values table of the open file is ready: made when missing, and fit for the
 * engine's statements. A failure is answered as a refusal, and the next use tries again.
 * @param {OpenDatabase} open
 */
export function whenReady(open) {
  open.ready ??= makeReady(open);
  return open.ready;
}

/**
 * Makes the values table of the open file ready, once the file it replaces is closed; `prepared` is
 * the answer of a preparation already made.
 * @param {OpenDatabase} open
 * @param {{ table: 'fit' | 'unfit' } | null} prepared
 */
export function makeReady(open, prepared = null) {
  const ready = open.before.then(async (clean) => {
    if (!clean) refuse(FILE_MESSAGES.unreadable);
    let shape;
    try {
      shape = prepared ?? (await open.file.ask({ work: 'prepare', writeAheadLog: open.managed }));
    } catch (error) {
      // Closed meanwhile (disconnected, or replaced in turn): nothing was written.
      if (!open.values.isOpen) refuse(DATABASE_BUSY);
      refuse(readingProblem(error));
    }
    if (shape.table !== 'fit') refuse(FILE_MESSAGES.badTable);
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
      if (!open.values.isOpen) return undefined;
      // The log of a file emptied or replaced since is never copied into what is at its path now:
      // the file is closed, as its next use would close it (see closeOpen).
      if (isReplaced(open, statOf(open.path))) return open.closeReplaced();
      return open.file.ask({ work: 'checkpoint' });
    })
    .catch(() => {});
}

/** The file's metadata; null when nothing is there or it cannot be looked at. */
export function statOf(path) {
  try {
    return statSync(path, { throwIfNoEntry: false }) ?? null;
  } catch {
    return null;
  }
}

function identityOf(info) {
  return info ? `${info.dev}:${info.ino}` : '';
}

export function realpathOrSelf(path) {
  try {
    return realpathSync(path);
  } catch {
    return path;
  }
}
