// The body of the thread that reads pages of a connected database (see value-pages.js). It runs from
// its source text, so it holds everything it uses: its settings come in `workerData`.
//
// A file of the user's own may hold anything in the values table: texts of any length, and other
// SQLite types. Each column is read as its type and at most the first `*Chars` characters of its text
// (a blob: of its hexadecimal text), so that no value, however large, is ever read whole here.
//
// A file of the user's own keeps its rollback journal, in which a reader holds off the bot's writes
// for as long as it reads. So a page is read in short statements, each over at most `chunkRows`
// entries of the key index, walked in order from the last (key, owner) reached: a write gets in
// between two of them. While the bot writes meanwhile, a page may show values of two moments.
//
// The search matches keys whatever the case of their ASCII letters: a key is always found by its own
// text, and the bot's keys, in lower case, by any spelling of them. An empty search matches every
// entry, one whose key or owner is NULL included.

export function readValuePages() {
  const { parentPort, workerData } = process.getBuiltinModule('node:worker_threads');
  const port = /** @type {import('node:worker_threads').MessagePort} */ (parentPort);
  const { DatabaseSync } = process.getBuiltinModule('node:sqlite');
  const { path, table, index, pageSize, chunkRows, busyTimeoutMs, keyChars, valueChars } = workerData;
  const db = new DatabaseSync(path, { readOnly: true, timeout: busyTimeoutMs });

  // Named apart from the columns, so that the order below stays the columns' own (the key index's).
  const shown = (column, chars) =>
    `typeof(${column}) AS ${column}Type, CASE typeof(${column}) ` +
    `WHEN 'text' THEN substr(${column}, 1, ${chars}) WHEN 'blob' THEN hex(substr(${column}, 1, ${Math.ceil(chars / 2)})) ` +
    `WHEN 'null' THEN '' ELSE CAST(${column} AS TEXT) END AS ${column}Text`;
  const columns = [shown('owner', keyChars), shown('key', keyChars), shown('value', valueChars)].join(', ');

  /** The condition on the key of a search, and what it binds. */
  const searched = (search) =>
    search ? { sql: ' AND instr(lower(key), lower(?)) > 0', bound: [search] } : { sql: '', bound: [] };

  /** @type {Map<string, import('node:sqlite').StatementSync>} */
  const statements = new Map();
  const statement = (sql) => {
    let prepared = statements.get(sql);
    if (!prepared) {
      prepared = db.prepare(sql);
      // A bound of the walk is given back as the file holds it, a 64-bit integer included.
      prepared.setReadBigInts(true);
      statements.set(sql, prepared);
    }
    return prepared;
  };

  /**
   * Whether the file can be walked along its key index: the index is there (it may still be being
   * built, or the file may refuse it, or hold an index of that name of its own making) and each
   * server's (key, owner) pairs are distinct and never NULL, so that the last pair reached tells
   * where to go on. Otherwise a page is read as one read.
   */
  function walkable() {
    const indexed = statement(
      `SELECT (SELECT group_concat(name) FROM (SELECT name FROM pragma_index_info('${index}') ORDER BY seqno)) ` +
        `AS columns FROM pragma_index_list('${table}') WHERE name = '${index}' AND NOT partial`,
    ).get();
    if (indexed?.columns !== 'application_id,guild_id,key,owner') return false;
    const keyColumns = "('application_id', 'guild_id', 'owner', 'key')";
    const shape = statement(
      `SELECT count(*) FILTER (WHERE name IN ('owner', 'key') AND "notnull") = 2 ` +
        `AND count(*) FILTER (WHERE pk > 0) > 0 AND count(*) FILTER (WHERE pk > 0 AND name NOT IN ${keyColumns}) = 0 ` +
        `AS fits FROM pragma_table_info('${table}')`,
    ).get();
    return Boolean(shape?.fits);
  }

  // A bound of the walk goes back into SQLite exactly as the file holds it, or the walk could find
  // the same step again and again: a text as its bytes (which need not be valid UTF-8, and would not
  // come back whole from a JavaScript string), made text again by SQLite; any other value as itself.
  // The unary plus leaves the bound without affinity, so that the pair stays a range of the index.
  // Named apart from the columns, as above.
  const exactly = (column) =>
    `typeof(${column}) AS ${column}Type, iif(typeof(${column}) = 'text', CAST(${column} AS BLOB), ${column}) AS ${column}Bound`;
  const placeholder = ({ type }) => (type === 'text' ? '+CAST(? AS TEXT)' : '?');
  const pairOf = (bound) => `(${bound.map(placeholder).join(', ')})`;
  const valuesOf = (bound) => bound?.map(({ value }) => value) ?? [];

  /** The part of the walk after `from` and up to `to` (each a key and an owner, or null for an end). */
  function between(from, to) {
    let where = `FROM ${table} INDEXED BY ${index} WHERE application_id = ? AND guild_id = ?`;
    if (from) where += ` AND (key, owner) > ${pairOf(from)}`;
    if (to) where += ` AND (key, owner) <= ${pairOf(to)}`;
    return { where, bounds: [...valuesOf(from), ...valuesOf(to)] };
  }

  /** The key and owner `chunkRows` entries after `from`, or null when fewer remain. */
  function chunkEnd(ids, from) {
    const { where, bounds } = between(from, null);
    const sql = `SELECT ${exactly('key')}, ${exactly('owner')} ${where} ORDER BY key, owner LIMIT 1 OFFSET ${chunkRows - 1}`;
    const row = statement(sql).get(...ids, ...bounds);
    return row
      ? [
          { type: row.keyType, value: row.keyBound },
          { type: row.ownerType, value: row.ownerBound },
        ]
      : null;
  }

  /** The entries of the walk after `from` and up to `to` that the search matches, and what they bind. */
  function chunkOf(ids, search, from, to) {
    const { where, bounds } = between(from, to);
    const filter = searched(search);
    return { sql: where + filter.sql, bound: [...ids, ...bounds, ...filter.bound] };
  }

  function countIn(ids, search, from, to) {
    const { sql, bound } = chunkOf(ids, search, from, to);
    return Number(statement(`SELECT count(*) AS n ${sql}`).get(...bound)?.n);
  }

  function entriesIn(ids, search, from, to, limit, offset) {
    const { sql, bound } = chunkOf(ids, search, from, to);
    return statement(`SELECT ${columns} ${sql} ORDER BY key, owner LIMIT ? OFFSET ?`).all(...bound, limit, offset);
  }

  /** The entries of the server that a search matches, and what the condition binds. */
  function matching({ applicationId, guildId, search }) {
    const filter = searched(search);
    return {
      sql: `FROM ${table} WHERE application_id = ? AND guild_id = ?${filter.sql}`,
      bound: [applicationId, guildId, ...filter.bound],
    };
  }

  // A file that cannot be read ends the thread as it starts, as its pages would all fail.
  statement(`SELECT count(*) AS n ${matching({ applicationId: null, guildId: null, search: '' }).sql}`);

  // Counts the matching entries chunk by chunk, reading the page's entries on the way. Page 0 asks
  // for the count alone.
  function walkPage({ applicationId, guildId, search, page }) {
    const ids = [applicationId, guildId];
    const first = page === 0 ? Infinity : Math.max(0, page - 1) * pageSize;
    const entries = [];
    let total = 0;
    let from = null;
    for (;;) {
      const to = chunkEnd(ids, from);
      const matched = countIn(ids, search, from, to);
      const next = first + entries.length;
      if (entries.length < pageSize && next < total + matched) {
        entries.push(...entriesIn(ids, search, from, to, pageSize - entries.length, next - total));
      }
      total += matched;
      if (!to) return { entries, total };
      from = to;
    }
  }

  // Both ends of the list are near in the key index: a page is read from the nearer one, so the
  // first and the last pages cost only their own rows.
  function readPageAtOnce(request) {
    const { sql, bound } = matching(request);
    const { page } = request;
    const total = Number(statement(`SELECT count(*) AS n ${sql}`).get(...bound)?.n);
    const before = Math.max(0, page - 1) * pageSize;
    const rows = page === 0 ? 0 : Math.max(0, Math.min(pageSize, total - before));
    if (rows === 0) return { entries: [], total };
    const after = total - before - rows;
    const forward = `SELECT ${columns} ${sql} ORDER BY key, owner LIMIT ? OFFSET ?`;
    const backward = `SELECT ${columns} ${sql} ORDER BY key DESC, owner DESC LIMIT ? OFFSET ?`;
    const entries =
      before <= after
        ? statement(forward).all(...bound, rows, before)
        : statement(backward)
            .all(...bound, rows, after)
            .reverse();
    return { entries, total };
  }

  function readPage(request) {
    if (walkable()) return walkPage(request);
    // One snapshot for the count and the page.
    db.exec('BEGIN');
    try {
      return readPageAtOnce(request);
    } finally {
      db.exec('COMMIT');
    }
  }

  port.on('message', ({ id, request }) => {
    try {
      const { entries, total } = readPage(request);
      port.postMessage({ id, result: { entries: entries.map((entry) => ({ ...entry })), total } });
    } catch (error) {
      port.postMessage({ id, error: { message: String(error?.message ?? error), errcode: error?.errcode } });
    }
  });
}
