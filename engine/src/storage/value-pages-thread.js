// The body of the thread that reads pages of a connected database (see value-pages.js). It runs from
// its source text, so it holds everything it uses: its settings come in `workerData`.

export function readValuePages() {
  const { parentPort, workerData } = process.getBuiltinModule('node:worker_threads');
  const port = /** @type {import('node:worker_threads').MessagePort} */ (parentPort);
  const { DatabaseSync } = process.getBuiltinModule('node:sqlite');
  const { path, table, pageSize, busyTimeoutMs } = workerData;
  const db = new DatabaseSync(path, { readOnly: true, timeout: busyTimeoutMs });
  const matching = `FROM ${table} WHERE application_id = ? AND guild_id = ? AND instr(key, ?) > 0`;
  const count = db.prepare(`SELECT count(*) AS n ${matching}`);
  const forward = db.prepare(`SELECT owner, key, value ${matching} ORDER BY key, owner LIMIT ? OFFSET ?`);
  const backward = db.prepare(`SELECT owner, key, value ${matching} ORDER BY key DESC, owner DESC LIMIT ? OFFSET ?`);

  // Both ends of the list are near in the key index: a page is read from the nearer one, so the
  // first and the last pages cost only their own rows. Page 0 asks for the count alone.
  function readPage({ applicationId, guildId, search, page }) {
    const filter = [applicationId, guildId, search];
    const total = Number(count.get(...filter)?.n);
    const before = Math.max(0, page - 1) * pageSize;
    const shown = page === 0 ? 0 : Math.max(0, Math.min(pageSize, total - before));
    if (shown === 0) return { entries: [], total };
    const after = total - before - shown;
    const rows =
      before <= after ? forward.all(...filter, shown, before) : backward.all(...filter, shown, after).reverse();
    return { entries: rows.map(({ owner, key, value }) => ({ owner, key, value })), total };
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
