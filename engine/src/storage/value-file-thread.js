// The body of the threads that look at a database file before and after it is connected (see
// connected-db.js): what it holds, its quick check, its values table and the table's key index.
// Each of these reads or writes the whole file at worst, so none runs where the bot answers members.
// It runs from its source text, so it holds everything it uses: its settings come in `workerData`.

export function serveValueFile() {
  const { parentPort, workerData } = process.getBuiltinModule('node:worker_threads');
  const port = /** @type {import('node:worker_threads').MessagePort} */ (parentPort);
  const { DatabaseSync } = process.getBuiltinModule('node:sqlite');
  const { path, table, index, readOnly, busyTimeoutMs } = workerData;
  /** @type {import('node:sqlite').DatabaseSync | undefined} */
  let db;
  const database = () => (db ??= new DatabaseSync(path, { readOnly, timeout: busyTimeoutMs }));
  const names = (rows) => rows.map((row) => row.name);

  // The switch needs a moment alone with the file, and SQLite answers "busy" at once rather than
  // wait for it: try again for as long as the busy timeout. Past it the file keeps its journal until
  // the next opening.
  function switchToWriteAheadLog() {
    const deadline = performance.now() + busyTimeoutMs;
    while (performance.now() < deadline) {
      try {
        if (database().prepare('PRAGMA journal_mode = WAL').get()?.journal_mode === 'wal') return;
      } catch {
        // busy: another connection is reading or writing
      }
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20);
    }
  }

  const work = {
    /** The file's tables, and the columns of the values table when it has one. */
    inspect() {
      const tables = names(database().prepare("SELECT name FROM sqlite_master WHERE type = 'table'").all());
      const columns = tables.includes(table) ? names(database().prepare(`PRAGMA table_info(${table})`).all()) : null;
      return { tables, columns };
    },
    /** SQLite's quick check: true when it finds nothing wrong. */
    check() {
      return Object.values(database().prepare('PRAGMA quick_check(1)').get() ?? {})[0] === 'ok';
    },
    /** Creates the values table when missing; a base that the engine owns may read while it writes. */
    prepare({ writeAheadLog }) {
      if (writeAheadLog) switchToWriteAheadLog();
      database().exec(`CREATE TABLE IF NOT EXISTS ${table} (
        application_id TEXT NOT NULL,
        guild_id TEXT NOT NULL,
        owner TEXT NOT NULL,
        key TEXT NOT NULL,
        value TEXT NOT NULL,
        updated_at TEXT NOT NULL,
        PRIMARY KEY (application_id, guild_id, owner, key)
      )`);
    },
    /** Copies the write-ahead log back into the file as far as its readers allow; no wait. */
    checkpoint() {
      database().prepare('PRAGMA wal_checkpoint(PASSIVE)').get();
    },
    /** The index of the database page's order, key then owner. */
    index() {
      database().exec(`CREATE INDEX IF NOT EXISTS ${index} ON ${table} (application_id, guild_id, key, owner)`);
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
