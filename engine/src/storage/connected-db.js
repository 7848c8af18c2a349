// Connected databases: each bot may keep the values of its local-base blocks in one SQLite file of
// its own, either a managed file in the data folder or a file that the user names. engine.db records
// the connection in `database_connections` (one row per bot, absolute path), which the backups read.
// Here: which file each bot has connected, and its uses; the file itself (its checks, the threads
// that look at it, its log) is connected-file.js's.

import { realpathSync } from 'node:fs';
import { isAbsolute, join, sep } from 'node:path';
import { Refusal, refuse } from '../protocol/reply.js';
import {
  FILE_MESSAGES,
  checkFile,
  closeOpen,
  fileProblem,
  fileThread,
  finishInBackground,
  isReplaced,
  makeReady,
  openFile,
  readingProblem,
  realpathOrSelf,
  refuseSpecialSideFiles,
  statOf,
  whenReady,
} from './connected-file.js';
import { READING_DROPPED } from './value-pages.js';

/** @typedef {import('./connected-file.js').OpenDatabase} OpenDatabase */
/** @typedef {import('./value-store.js').ValueStore} ValueStore */
/** @typedef {import('./value-pages.js').ValuePageReader} ValuePageReader */

const MESSAGES = {
  ...FILE_MESSAGES,
  noPath: 'Indiquez le chemin du fichier SQLite.',
  notAbsolute: 'Indiquez le chemin complet du fichier SQLite (chemin absolu).',
  missing: 'Fichier introuvable : vérifiez le chemin du fichier SQLite.',
  insideDataFolder:
    'Choisissez un fichier en dehors du dossier de données de Vorlane, ou utilisez la base dédiée à ce bot.',
  notConnected: 'Aucune base locale n’est connectée à ce bot.',
};

const SQLITE_ERROR = 1;

/**
 * A failure of the connected file while the bot uses it, as a refusal in French: the file's own
 * problem, else that the local operation failed. Failures of anything but SQLite are kept.
 */
function usageRefusal(error) {
  if (error instanceof Refusal || typeof error?.errcode !== 'number') return error;
  return new Refusal(fileProblem(error, READING_DROPPED));
}

function isInside(folder, path) {
  return path === folder || path.startsWith(folder.endsWith(sep) ? folder : folder + sep);
}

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
    finishInBackground(open, lateVerdict, this.#log);
    return path;
  }

  /** The open database of a connected file, the bot's file from now on, used once `before` has ended. */
  #opened(applicationId, path, file, managed, before) {
    const open = openFile(path, file, managed, before, () => {
      if (this.#open.get(applicationId) === open) this.#close(applicationId);
    });
    this.#open.set(applicationId, open);
    return open;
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
    refuseSpecialSideFiles(path);
    let open = this.#open.get(applicationId);
    // A file put in the place of the one opened (a copy restored, a file replaced or emptied) is the
    // one read, once the connections to the one opened are closed.
    if (!open || open.path !== path || isReplaced(open, info)) {
      const closing = this.#close(applicationId);
      open = this.#opened(applicationId, path, fileThread(path, false), this.#isManaged(applicationId, path), closing);
      finishInBackground(
        open,
        whenReady(open).then(() => null),
        this.#log,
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
