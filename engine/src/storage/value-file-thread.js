// The body of the threads that look at a database file before and after it is connected (see
// connected-file.js): what it holds, its quick check, its values table and the table's key index.
// Each of these reads or writes the whole file at worst, so none runs where the bot answers members.
// It runs from its source text, so it holds everything it uses: its settings come in `workerData`.

export function serveValueFile() {
  const { parentPort, workerData } = process.getBuiltinModule('node:worker_threads');
  const port = /** @type {import('node:worker_threads').MessagePort} */ (parentPort);
  const { DatabaseSync } = process.getBuiltinModule('node:sqlite');
  const { path, table, columns, statements, index, indexColumns, readOnly, busyTimeoutMs } = workerData;
  /** @type {import('node:sqlite').DatabaseSync | undefined} */
  let db;
  const database = () => (db ??= new DatabaseSync(path, { readOnly, timeout: busyTimeoutMs }));
  const names = (rows) => rows.map((row) => String(row.name).toLowerCase());
  const isBusy = (error) => [5, 6].includes((error?.errcode ?? 0) & 0xff);

  // The switch needs a moment alone with the file, and SQLite answers "busy" at once rather than
  // wait for it: try again for as long as the busy timeout. Past it, or on a file that cannot be
  // written, the file keeps its journal until the next opening.
  function switchToWriteAheadLog() {
    const deadline = performance.now() + busyTimeoutMs;
    while (performance.now() < deadline) {
      try {
        database().prepare('PRAGMA journal_mode = WAL').get();
        return;
      } catch (error) {
        if (!isBusy(error)) return;
      }
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20);
    }
  }

  /** The file's table, view or index of that name, whatever its case (SQLite's names are case-blind). */
  const objectNamed = (name) =>
    database()
      .prepare("SELECT type, tbl_name FROM sqlite_master WHERE name = ? COLLATE NOCASE AND type <> 'trigger'")
      .get(name);

  /**
   * Whether the values table is one that the engine can read and write: a table (not a view) with
   * the engine's columns and a unique key that the engine's writes name. An index of the page's name
   * that is not the page's own leaves it so: the page is then read without it.
   * @returns {'missing' | 'fit' | 'unfit'}
   */
  function tableShape() {
    const found = objectNamed(table);
    if (!found) return 'missing';
    if (found.type !== 'table') return 'unfit';
    const own = names(database().prepare('SELECT name FROM pragma_table_info(?)').all(table));
    if (!columns.every((column) => own.includes(column))) return 'unfit';
    try {
      // A statement that prepares never fails for the table's shape; preparing writes nothing.
      for (const sql of statements) database().prepare(sql);
    } catch {
      return 'unfit';
    }
    return 'fit';
  }

  const work = {
    /** The file's tables, and whether its values table is missing, fit or unfit. */
    inspect() {
      const tables = database()
        .prepare("SELECT name FROM sqlite_master WHERE type = 'table'")
        .all()
        .map((row) => row.name);
      return { tables, table: tableShape() };
    },
    /** SQLite's quick check: true when it finds nothing wrong. */
    check() {
      return Object.values(database().prepare('PRAGMA quick_check(1)').get() ?? {})[0] === 'ok';
    },
    /**
     * Creates the values table when missing; a base that the engine owns may read while it writes.
     * A base that already holds the table is read as it is, even where it cannot be written.
     * @returns {{ table: 'fit' | 'unfit' }}
     */
    prepare({ writeAheadLog }) {
      if (writeAheadLog) switchToWriteAheadLog();
      try {
        database().exec(`CREATE TABLE IF NOT EXISTS ${table} (
          application_id TEXT NOT NULL,
          guild_id TEXT NOT NULL,
          owner TEXT NOT NULL,
          key TEXT NOT NULL,
          value TEXT NOT NULL,
          updated_at TEXT NOT NULL,
          PRIMARY KEY (application_id, guild_id, owner, key)
        )`);
      } catch (error) {
        if (tableShape() === 'missing') throw error;
      }
      const shape = tableShape();
      return { table: shape === 'missing' ? 'unfit' : shape };
    },
    /** Copies the write-ahead log back into the file as far as its readers allow; no wait. */
    checkpoint() {
      database().prepare('PRAGMA wal_checkpoint(PASSIVE)').get();
    },
    /** The same through the connection already open, never one opened now on another file at the path. */
    checkpointOpened() {
      if (db) work.checkpoint();
    },
    /** The index of the database page's order, key then owner. */
    index() {
      database().exec(`CREATE INDEX IF NOT EXISTS ${index} ON ${table} (${indexColumns.join(', ')})`);
    },
  };

  port.on('message', ({ id, request }) => {
    try {
      port.postMessage({ id, result: work[request.work](request) });
    } catch (error) {
      port.postMessage({ id, error: { message: String(error?.message ?? error), errcode: error?.errcode } });
    }
  });
}
