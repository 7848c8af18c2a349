import assert from 'node:assert/strict';
import { join } from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import { lockDatabase } from './support/sqlite-files.mjs';
import { EngineProcess, temporaryFolder } from './support/engine-process.mjs';
import { MIGRATIONS } from '../src/storage/migrations.js';

test('engines started together on one new engine.db migrate it once and both serve', async (t) => {
  const dataFolder = temporaryFolder(t);
  const engines = Array.from({ length: 4 }, () => EngineProcess.launch(t, { dataFolder }));
  const replies = await Promise.all(engines.map((engine) => engine.request({ action: 'status' })));
  assert.deepEqual(
    replies.map((reply) => [reply.ok, reply.data.status]),
    Array(4).fill([true, 'stopped']),
  );

  const db = new DatabaseSync(engines[0].databasePath, { readOnly: true });
  t.after(() => db.close());
  assert.equal(db.prepare('PRAGMA journal_mode').get().journal_mode, 'wal');
  assert.equal(db.prepare('PRAGMA user_version').get().user_version, MIGRATIONS.length);
  const columns = db.prepare('PRAGMA table_info(database_connections)').all();
  assert.deepEqual(
    columns.map(({ name, type, notnull, pk }) => ({ name, type, notnull, pk })),
    [
      { name: 'application_id', type: 'TEXT', notnull: 0, pk: 1 },
      { name: 'file_path', type: 'TEXT', notnull: 1, pk: 0 },
    ],
  );
  const tables = db
    .prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
    .all()
    .map((row) => row.name);
  assert.ok(tables.includes('workflows'));
});

test('an engine that cannot open its database answers every request with a French error, runtime actions with a status in error', async (t) => {
  const dataFolder = temporaryFolder(t);
  const engine = EngineProcess.launch(t, { dataFolder, args: ['--restricted', dataFolder] });
  for (const request of [
    { action: 'status' },
    { action: 'start' },
    { action: 'stop' },
    { action: 'listWorkflows', guildId: '300000000000000001' },
  ]) {
    const reply = await engine.request(request);
    assert.deepEqual(
      [reply.ok, reply.error, reply.data?.status],
      [false, 'Base du moteur inaccessible.', 'error'],
      request.action,
    );
    assert.equal(reply.data.logs.at(-1).message, 'Base du moteur inaccessible.');
  }
});

test('an engine.db held by another program at launch is refused in French, and opened by the next request once free', async (t) => {
  const dataFolder = temporaryFolder(t);
  const release = lockDatabase(join(dataFolder, 'engine.db'));
  const engine = EngineProcess.launch(t, { dataFolder });
  const held = await engine.request({ action: 'status' });
  release();
  assert.deepEqual(
    [held.ok, held.error, held.data?.status],
    [false, 'Base occupée : réessayez dans un instant.', 'error'],
  );
  assert.deepEqual(
    [(await engine.request({ action: 'status' })).data.status, (await engine.request({ action: 'stop' })).ok],
    ['stopped', true],
  );
});

test('an engine.db of every earlier schema is brought up to date with its rows kept', async (t) => {
  for (let version = 1; version < MIGRATIONS.length; version += 1) {
    const dataFolder = temporaryFolder(t);
    const earlier = new DatabaseSync(join(dataFolder, 'engine.db'));
    for (const migration of MIGRATIONS.slice(0, version)) earlier.exec(migration);
    earlier.exec(`PRAGMA user_version = ${version}`);
    earlier.exec(
      "INSERT INTO tickets (application_id, guild_id, id, channel_id, owner_id, status, created_at, updated_at) VALUES ('1', '2', 't', '3', '4', 'closed', 'x', 'x')",
    );
    earlier.close();

    const engine = EngineProcess.launch(t, { dataFolder });
    assert.equal((await engine.request({ action: 'status' })).ok, true, `from ${version}`);
    const db = new DatabaseSync(engine.databasePath, { readOnly: true });
    t.after(() => db.close());
    assert.equal(db.prepare('PRAGMA user_version').get().user_version, MIGRATIONS.length, `from ${version}`);
    assert.deepEqual(
      { ...db.prepare('SELECT id, status, notice_awaited, notice_by FROM tickets').get() },
      { id: 't', status: 'closed', notice_awaited: 0, notice_by: '' },
      `from ${version}`,
    );
  }
});
