// A connected database file changed under the running engine: renamed over, emptied, overwritten,
// made read-only or given a values table that the engine cannot write.

import assert from 'node:assert/strict';
import { copyFileSync, existsSync, readFileSync, renameSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import { connectedBot, command, message, publishCommand, trigger } from './support/discord-bot.mjs';
import { GUILD_ID, MEMBER_ID } from './support/discord-guild.mjs';
import { temporaryFolder } from './support/engine-process.mjs';
import { lockDatabase, makeReadOnly, smallDisk, VALUES_TABLE, valuesBase } from './support/sqlite-files.mjs';

const BAD_TABLE = 'La table vorlane_values de ce fichier n’a pas la forme attendue.';

/** /gain: a local-base block adding 7 to the member's "argent", answered "Solde <value>". */
const GAIN = command('gain', trigger(), [
  { kind: 'database', data: { key: 'argent', scope: 'member', operation: 'add', value: '7', result: 'solde' } },
  message('Solde {var:solde}'),
]);

async function until(condition) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 50));
}

/** A bot with /gain published; `gain()` answers the content of the answer to one more /gain. */
async function gainingBot(t) {
  const bot = await connectedBot(t);
  await publishCommand(bot, GAIN);
  const answered = new Set();
  /** Sends /gain; answers once the bot took it, with the content of its answer to come. */
  bot.startGain = async () => {
    await bot.discord.slash('gain').callback;
    const answer = bot.discord.waitForMessage((m) => /^(Solde|❌)/.test(m.content) && !answered.has(m));
    return {
      answer: answer.then((m) => {
        answered.add(m);
        return m.content;
      }),
    };
  };
  bot.gain = async () => (await bot.startGain()).answer;
  return bot;
}

/** `count` rows of keys `<prefix>_NNNN` and the member's "argent" at `amount`. */
const rowsOf = (prefix, count, amount) => [
  [MEMBER_ID, 'argent', String(amount)],
  ...Array.from({ length: count }, (_, i) => ['server', `${prefix}_${String(i).padStart(4, '0')}`, 'x'.repeat(40)]),
];

/** What a fresh connection reads in the file at `path` (beside its own log, if any). */
function readFile(path) {
  const db = new DatabaseSync(path, { readOnly: true, timeout: 5000 });
  try {
    return {
      integrity: db.prepare('PRAGMA integrity_check').get().integrity_check,
      keys: db
        .prepare(
          "SELECT substr(key, 1, instr(key, '_') - 1) AS prefix, count(*) AS n FROM vorlane_values WHERE key LIKE '%\\_%' ESCAPE '\\' GROUP BY prefix ORDER BY prefix",
        )
        .all()
        .map((row) => `${row.prefix}:${row.n}`),
      argent: db.prepare(`SELECT value FROM vorlane_values WHERE owner = '${MEMBER_ID}' AND key = 'argent'`).get()
        ?.value,
    };
  } finally {
    db.close();
  }
}

/** The member's "argent" in the main file alone, without its write-ahead log. */
function argentInMainFile(path, folder) {
  const alone = join(folder, `seul-${Math.random()}.sqlite`);
  copyFileSync(path, alone);
  try {
    return readFile(alone).argent;
  } catch {
    return undefined; // copied while being written
  }
}

test(
  'a copy renamed over the live managed file is the one read, whole, and none of the old file’s pages reach it',
  { timeout: 120_000 },
  async (t) => {
    const bot = await gainingBot(t);
    const folder = temporaryFolder(t);
    const ids = { applicationId: bot.discord.applicationId, guildId: GUILD_ID };
    await publishCommand(bot, command('bonjour', trigger(), [message('Bonjour !')]));
    const { path } = await bot.act('connectDatabase', { mode: 'managed' });
    for (const [index, moment] of [
      'at once',
      'after a checkpoint',
      'with a write waiting',
      'with a page read going on',
      'then connected again',
    ].entries()) {
      await t.test(moment, async () => {
        // The old file: rows of its own in its write-ahead log, and a write just made.
        for (let row = 0; row < 60; row += 1) {
          const key = `ancienne${index}_${String(row).padStart(4, '0')}`;
          await bot.act('writeDatabaseValue', { owner: 'server', key, operation: 'set', value: 'y'.repeat(2000) });
        }
        const before = await bot.gain();
        if (moment === 'after a checkpoint') await until(() => `Solde ${argentInMainFile(path, folder)}` === before);
        const copy = valuesBase(join(folder, `copie${index}.sqlite`), {
          ...ids,
          rows: rowsOf(`copie${index}`, 3000, 100),
        });
        const release = moment === 'with a write waiting' ? lockDatabase(path) : null;
        const waiting = release ? (await bot.startGain()).answer : null;
        // A command taken after it is answered while that write waits.
        if (waiting) await bot.discord.slash('bonjour').callback;
        const reading = moment === 'with a page read going on' ? bot.ask('listDatabaseValues', { page: 1 }) : null;
        renameSync(copy, path);
        release?.();
        const [waited, read] = await Promise.all([waiting, reading]);
        if (moment === 'then connected again') {
          const connected = await bot.act('connectDatabase', { mode: 'managed' });
          assert.deepEqual(connected, { connected: true, path, guildRows: 3001 });
        }
        // A run taken before the file was replaced writes the file that is there when its write
        // starts: the old one, past 107, when the write waited for it (or it is refused in French),
        // the copy when the run, although acknowledged, only got to its write once it was replaced.
        const copyWritten = waited === 'Solde 107';
        if (waited && !copyWritten)
          assert.match(waited, /^(Solde 1\d+|❌ Base occupée : réessayez dans un instant\.)$/, moment);
        const argent = copyWritten ? '114' : '107';
        assert.equal(await bot.gain(), `Solde ${argent}`, moment);
        assert.deepEqual(readFile(path), { integrity: 'ok', keys: [`copie${index}:3000`], argent }, moment);
        if (read) assert.ok(read.ok || read.error === 'Opération locale impossible.', JSON.stringify(read));
      });
    }
    const { total } = await bot.act('listDatabaseValues', { search: 'copie4', page: 1 });
    assert.equal(total, 3000);
  },
);

test('a managed file put aside for a copy keeps its own values, and the copy is read as itself', async (t) => {
  const bot = await gainingBot(t);
  const folder = temporaryFolder(t);
  const ids = { applicationId: bot.discord.applicationId, guildId: GUILD_ID };
  const { path } = await bot.act('connectDatabase', { mode: 'managed' });
  const copy = (name, amount) =>
    valuesBase(join(folder, `${name}.sqlite`), { ...ids, rows: rowsOf(name, 3000, amount) });

  await t.test('moved away, then back', async () => {
    assert.equal(await bot.gain(), 'Solde 7');
    // Moved within the moment before the write is copied from the log into the file.
    assert.equal(await bot.gain(), 'Solde 14');
    const kept = join(folder, 'gardee.sqlite');
    renameSync(path, kept);
    renameSync(copy('copie1', 100), path);
    assert.equal(await bot.gain(), 'Solde 107');
    assert.equal(readFile(kept).argent, '14');
    renameSync(kept, path);
    assert.equal(await bot.gain(), 'Solde 21');
  });

  await t.test('connected again while the old file is still being closed', async () => {
    await bot.gain();
    // Another program holds the old file, so that building its index, asked at the next connection,
    // waits: the old file's connections end only once that wait is over.
    const other = new DatabaseSync(path);
    t.after(() => other.close());
    other.exec('DROP INDEX vorlane_values_by_key; BEGIN EXCLUSIVE');
    await bot.act('connectDatabase', { mode: 'managed' });
    renameSync(copy('copie2', 50), path);
    await bot.act('disconnectDatabase');
    assert.deepEqual(await bot.act('connectDatabase', { mode: 'managed' }), { connected: true, path, guildRows: 3001 });
    other.exec('ROLLBACK');
    assert.deepEqual([await bot.gain(), await bot.gain()], ['Solde 57', 'Solde 64']);
    assert.deepEqual(readFile(path), { integrity: 'ok', keys: ['copie2:3000'], argent: '64' });
  });
});

test('a file emptied in place, or replaced by a base without the values table, is prepared again', async (t) => {
  const bot = await gainingBot(t);
  const folder = temporaryFolder(t);
  const ids = { applicationId: bot.discord.applicationId, guildId: GUILD_ID };
  const own = valuesBase(join(folder, 'banque.sqlite'), { ...ids, rows: rowsOf('banque', 3000, 100) });
  const cases = [
    { name: 'managed file emptied', connect: { mode: 'managed' }, change: (path) => truncateSync(path, 0) },
    { name: 'own file emptied', connect: { mode: 'file', path: own }, change: (path) => truncateSync(path, 0) },
    {
      name: 'own file replaced by a base without the table',
      connect: { mode: 'file', path: own },
      change: (path) =>
        renameSync(valuesBase(join(folder, 'notes.sqlite'), { ...ids, setup: 'CREATE TABLE notes (body TEXT)' }), path),
    },
  ];
  for (const { name, connect, change } of cases) {
    await t.test(name, async () => {
      const { path } = await bot.act('connectDatabase', connect);
      assert.match(await bot.gain(), /^Solde \d+$/, name);
      change(path);
      assert.equal(await bot.gain(), 'Solde 7', name);
      assert.equal(await bot.gain(), 'Solde 14', name);
      assert.deepEqual(readFile(path), { integrity: 'ok', keys: [], argent: '14' }, name);
    });
  }
});

/**
 * Whether every frame of the write-ahead log beside `path` was copied back into the file, as its
 * index (-shm) tells: its header's last frame (offset 16) against the checkpoint's progress (offset 96).
 */
function logCopied(path) {
  try {
    const index = readFileSync(`${path}-shm`).subarray(0, 100);
    const lastFrame = index.readUInt32LE(16);
    return lastFrame > 0 && index.readUInt32LE(96) >= lastFrame;
  } catch {
    return false;
  }
}

test('a managed file emptied while the copy of its log is due stays emptied', async (t) => {
  const bot = await gainingBot(t);
  const { path } = await bot.act('connectDatabase', { mode: 'managed' });
  assert.equal(await bot.gain(), 'Solde 7');
  truncateSync(path, 0);
  // The copy falls due a moment after the write: it finds the file emptied, or it came before.
  await until(() => !existsSync(`${path}-wal`) || statSync(path).size > 0 || logCopied(path));
  assert.equal(statSync(path).size, 0, 'nothing of the old file is copied into the emptied one');
  assert.equal(await bot.gain(), 'Solde 7');
});

test('a failure of the connected file reaches members and the page as the local database’s own sentence', async (t) => {
  const bot = await gainingBot(t);
  const folder = temporaryFolder(t);
  const ids = { applicationId: bot.discord.applicationId, guildId: GUILD_ID };
  const rows = rowsOf('banque', 3000, 100);
  const disk = smallDisk(t, '4m');
  const cases = [
    {
      name: 'not SQLite any more',
      change: (path) => writeFileSync(path, Buffer.alloc(8192, 0x2a)),
      sentence: 'Ce fichier n’est pas une base SQLite.',
    },
    {
      name: 'table without its unique key',
      change: (path) => {
        const db = new DatabaseSync(path);
        db.exec(`ALTER TABLE vorlane_values RENAME TO ancienne;
          CREATE TABLE vorlane_values (application_id TEXT, guild_id TEXT, owner TEXT, key TEXT, value TEXT, updated_at TEXT);
          INSERT INTO vorlane_values SELECT * FROM ancienne; DROP TABLE ancienne`);
        db.close();
      },
      sentence: BAD_TABLE,
    },
    // A file that cannot be written from the start connects, as it can be read.
    ...(disk
      ? [
          {
            name: 'read-only',
            folder: disk,
            readOnly: () => makeReadOnly(disk, true),
            sentence: 'Fichier SQLite illisible : vérifiez ses droits d’accès.',
            read: true,
          },
        ]
      : []),
  ];
  if (!disk) t.diagnostic('read-only not checked: this process may not mount a small file system');
  for (const { name, folder: where = folder, change, readOnly, sentence, read } of cases) {
    await t.test(name, async () => {
      const path = valuesBase(join(where, `${name}.sqlite`), { ...ids, rows });
      if (readOnly && !readOnly()) {
        t.diagnostic(`${name} not checked: this process may not make a folder read-only`);
        return;
      }
      await bot.act('connectDatabase', { mode: 'file', path });
      if (change) {
        assert.equal(await bot.gain(), 'Solde 107', name);
        change(path);
      }
      assert.equal(await bot.gain(), `❌ ${sentence}`, name);
      const write = { owner: 'server', key: 'argent', operation: 'set', value: '1' };
      assert.deepEqual(await bot.ask('writeDatabaseValue', write), { ok: false, error: sentence }, name);
      if (read) {
        assert.equal((await bot.act('listDatabaseValues', { search: 'banque', page: 1 })).total, 3000, name);
      } else {
        assert.deepEqual(
          await bot.ask('listDatabaseValues', { search: '', page: 1 }),
          { ok: false, error: sentence },
          name,
        );
        assert.deepEqual(
          await bot.act('databaseStatus'),
          { connected: false, path, error: sentence, guildRows: 0 },
          name,
        );
      }
    });
  }
});

test('a values table that the engine cannot write is refused at connection and leaves no connection', async (t) => {
  const bot = await gainingBot(t);
  const folder = temporaryFolder(t);
  const ids = { applicationId: bot.discord.applicationId, guildId: GUILD_ID };
  const columns =
    'application_id TEXT NOT NULL, guild_id TEXT NOT NULL, owner TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, updated_at TEXT NOT NULL';
  const refused = {
    'no unique key': `CREATE TABLE vorlane_values (${columns})`,
    'a key without owner': `CREATE TABLE vorlane_values (${columns}, PRIMARY KEY (application_id, guild_id, key))`,
    'a view': `CREATE TABLE autre (${columns}, PRIMARY KEY (application_id, guild_id, owner, key));
      CREATE VIEW vorlane_values AS SELECT * FROM autre`,
    'other columns under another case': 'CREATE TABLE Vorlane_Values (nom TEXT PRIMARY KEY, montant INTEGER)',
  };
  for (const [name, setup] of Object.entries(refused)) {
    await t.test(name, async () => {
      const path = valuesBase(join(folder, `${name}.sqlite`), { ...ids, setup });
      assert.deepEqual(
        await bot.ask('connectDatabase', { mode: 'file', path }),
        { ok: true, result: { connected: false, error: BAD_TABLE, guildRows: 0 } },
        name,
      );
      assert.deepEqual(await bot.act('databaseStatus'), { connected: false, guildRows: 0 }, name);
    });
  }

  // SQLite's names are case-blind: the engine's own table under another case is written.
  const path = valuesBase(join(folder, 'casse.sqlite'), {
    ...ids,
    setup: VALUES_TABLE.replace('vorlane_values', 'Vorlane_Values').replace('owner TEXT', 'Owner TEXT'),
    rows: [[MEMBER_ID, 'argent', '100']],
  });
  await bot.act('connectDatabase', { mode: 'file', path });
  assert.equal(await bot.gain(), 'Solde 107');
});
