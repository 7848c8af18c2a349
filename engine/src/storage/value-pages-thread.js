// The body of the thread that reads pages of a connected database (see value-pages.js). It runs from
// its source text, so it holds everything it uses: its settings come in `workerData`.
//
// A file of the user's own may hold anything in the values table: texts of any length, and other
// SQLite types. Each column is read as its type and at most the first `*Chars` characters of its text
// (a blob: of its hexadecimal text), so that no value, however large, is ever read whole here.

export function readValuePages() {
  const { parentPort, workerData } = process.getBuiltinModule('node:worker_threads');
  const port = /** @type {import('node:worker_threads').MessagePort} */ (parentPort);
  const { DatabaseSync } = process.getBuiltinModule('node:sqlite');
  const { path, table, pageSize, busyTimeoutMs, keyChars, valueChars } = workerData;
  const db = new DatabaseSync(path, { readOnly: true, timeout: busyTimeoutMs });

  // Named apart from the columns, so that the order below stays the columns' own (the key index's).
  const shown = (column, chars) =>
    `typeof(${column}) AS ${column}Type, CASE typeof(${column}) ` +
    `WHEN 'text' THEN substr(${column}, 1, ${chars}) WHEN 'blob' THEN hex(substr(${column}, 1, ${Math.ceil(chars / 2)})) ` +
    `WHEN 'null' THEN '' ELSE CAST(${column} AS TEXT) END AS ${column}Text`;
  const columns = [shown('owner', keyChars), shown('key', keyChars), shown('value', valueChars)].join(', ');
  const matching = `FROM ${table} WHERE application_id = ? AND guild_id = ? AND instr(key, ?) > 0`;
  const count = db.prepare(`SELECT count(*) AS n ${matching}`);
  const forward = db.prepare(`SELECT ${columns} ${matching} ORDER BY key, owner LIMIT ? OFFSET ?`);
  const backward = db.prepare(`SELECT ${columns} ${matching} ORDER BY key DESC, owner DESC LIMIT ? OFFSET ?`);

  // Both ends of the list are near in the key index: a page is read from the nearer one, so the
  // first and the last pages cost only their own rows. Page 0 asks for the count alone.
  function readPage({ applicationId, guildId, search, page }) {
    const filter = [applicationId, guildId, search];
    const total = Number(count.get(...filter)?.n);
    const before = Math.max(0, page - 1) * pageSize;
    const rows = page === 0 ? 0 : Math.max(0, Math.min(pageSize, total - before));
    if (rows === 0) return { entries: [], total };
    const after = total - before - rows;
    const entries =
      before <= after ? forward.all(...filter, rows, before) : backward.all(...filter, rows, after).reverse();
    return { entries: entries.map((entry) => ({ ...entry })), total };
  }

  port.on('message', ({ id, request }) => {
    try {
      // One snapshot for the count and the page.
      db.exec('BEGIN');
      try {
        port.postMessage({ id, result: readPage(request) });
      } finally {
        db.exec('COMMIT');
      }
    } catch (error) {
      port.postMessage({ id, error: { message: String(error?.message ?? error), errcode: error?.errcode } });
    }
  });
}
