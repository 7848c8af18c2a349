import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, openSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { DatabaseSync } from 'node:sqlite';
import { join } from 'node:path';
import { test } from 'node:test';
import { GUILD, OTHER_GUILD, connectedBot } from './support/connected-bot.mjs';
import { connectedBot as botOnServer, command, message, publishCommand, trigger } from './support/discord-bot.mjs';
import { GUILD_ID } from './support/discord-guild.mjs';
import { EngineProcess, temporaryFolder } from './support/engine-process.mjs';
import { fillDisk, lockDatabase, smallDisk } from './support/sqlite-files.mjs';

const APP = '200000000000000001';

function connections(engine) {
  const db = new DatabaseSync(engine.databasePath, { readOnly: true });
  try {
    return db
      .prepare('SELECT application_id, file_path FROM database_connections')
      .all()
      .map((row) => ({ ...row }));
  } finally {
    db.close();
  }
}

function sqliteFile(path, setup = 'CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)') {
  const db = new DatabaseSync(path);
  db.exec(setup);
  db.close();
  return path;
}

function damagedSqliteFile(path) {
  const db = new DatabaseSync(path);
  db.exec('CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT)');
  const insert = db.prepare('INSERT INTO notes (body) VALUES (?)');
  for (let i = 0; i < 500; i += 1) insert.run('x'.repeat(100));
  db.close();
  const fd = openSync(path, 'r+');
  writeSync(fd, Buffer.alloc(64, 0xff), 0, 64, 4096);
  closeSync(fd);
  return path;
}

/** A base with a named pipe beside it, under the name of its journal, its log (-wal) or the log's index (-shm). */
function pipeBeside(path, suffix) {
  sqliteFile(path);
  execFileSync('mkfifo', [path + suffix]);
  return path;
}

const UNREADABLE = 'Fichier SQLite illisible : vérifiez ses droits d’accès.';

test('a data action before the bot was ever started is refused and writes nothing', async (t) => {
  const engine = EngineProcess.launch(t);
  const reply = await engine.request({ action: 'connectDatabase', guildId: GUILD, mode: 'managed' });
  assert.deepEqual(reply, { ok: false, error: 'Démarrez le bot une première fois avant de configurer ses serveurs.' });
  assert.deepEqual(connections(engine), []);
  assert.deepEqual(existsSync(join(engine.dataFolder, `bot-database-${APP}.sqlite`)), false);
});

test('the managed database is connected, recorded with its absolute path, and disconnecting keeps the file', async (t) => {
  const { engine } = await connectedBot(t);
  assert.deepEqual(await engine.result({ action: 'databaseStatus', guildId: GUILD }), {
    connected: false,
    guildRows: 0,
  });

  const managed = join(engine.dataFolder, `bot-database-${APP}.sqlite`);
  const connected = await engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'managed' });
  assert.deepEqual(connected, { connected: true, path: managed, guildRows: 0 });
  assert.deepEqual(connections(engine), [{ application_id: APP, file_path: managed }]);

  assert.equal(
    await engine.result({
      action: 'writeDatabaseValue',
      guildId: GUILD,
      owner: 'server',
      key: 'argent',
      operation: 'set',
      value: '10',
    }),
    '10',
  );
  assert.equal((await engine.result({ action: 'databaseStatus', guildId: GUILD })).guildRows, 1);
  assert.equal(
    (await engine.result({ action: 'databaseStatus', guildId: OTHER_GUILD })).guildRows,
    0,
    'values are kept per server',
  );

  await engine.result({ action: 'disconnectDatabase', guildId: GUILD });
  assert.deepEqual(connections(engine), []);
  assert.ok(existsSync(managed));
  const afterwards = await engine.request({ action: 'listDatabaseValues', guildId: GUILD, search: '', page: 1 });
  assert.deepEqual(afterwards, { ok: false, error: 'Aucune base locale n’est connectée à ce bot.' });

  await engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'managed' });
  assert.equal(
    (await engine.result({ action: 'databaseStatus', guildId: GUILD })).guildRows,
    1,
    'reconnecting reuses the file',
  );

  rmSync(managed);
  assert.deepEqual(await engine.result({ action: 'databaseStatus', guildId: GUILD }), {
    connected: false,
    path: managed,
    error: 'Le fichier de la base connectée est introuvable.',
    guildRows: 0,
  });
  assert.ok(!existsSync(managed), 'a vanished file is not created again behind the user’s back');
});

test('a named file is refused when missing, not SQLite, damaged, beside a pipe, one of the program’s own, relative or inside the data folder', async (t) => {
  const { engine } = await connectedBot(t);
  const outside = temporaryFolder(t);
  writeFileSync(join(outside, 'notes.txt'), 'ceci n’est pas une base');
  sqliteFile(join(engine.dataFolder, 'inside.sqlite'));
  const cases = [
    [join(outside, 'absent.sqlite'), 'Fichier introuvable : vérifiez le chemin du fichier SQLite.'],
    [outside, 'Ce chemin ne désigne pas un fichier.'],
    [join(outside, 'notes.txt'), 'Ce fichier n’est pas une base SQLite.'],
    [damagedSqliteFile(join(outside, 'damaged.sqlite')), 'Base SQLite endommagée : la vérification rapide a échoué.'],
    ...['-journal', '-wal', '-shm'].map((suffix) => [
      pipeBeside(join(outside, `pipe${suffix}.sqlite`), suffix),
      UNREADABLE,
    ]),
    [
      sqliteFile(
        join(outside, 'vorlane.db'),
        'CREATE TABLE schema_migrations (version INTEGER); CREATE TABLE settings (key TEXT, value TEXT); CREATE TABLE bot_profiles (id TEXT, label TEXT)',
      ),
      'Ce fichier est une base interne de Vorlane : choisissez un autre fichier.',
    ],
    [engine.databasePath, 'Ce fichier est une base interne de Vorlane : choisissez un autre fichier.'],
    ['relative.sqlite', 'Indiquez le chemin complet du fichier SQLite (chemin absolu).'],
    [
      join(engine.dataFolder, 'inside.sqlite'),
      'Choisissez un fichier en dehors du dossier de données de Vorlane, ou utilisez la base dédiée à ce bot.',
    ],
  ];
  await engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'managed' });
  const managed = connections(engine);
  for (const [path, error] of cases) {
    const result = await engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'file', path });
    assert.deepEqual(result, { connected: false, error, guildRows: 0 }, path);
  }
  assert.deepEqual(connections(engine), managed, 'a refused file leaves the connection in place');
  assert.ok(!existsSync(join(outside, 'absent.sqlite')), 'a missing file is never created');

  const own = sqliteFile(
    join(outside, 'mon-bot.sqlite'),
    'CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); CREATE TABLE settings (key TEXT, value TEXT); CREATE TABLE workflows (id TEXT)',
  );
  const connected = await engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'file', path: own });
  assert.deepEqual(connected, { connected: true, path: own, guildRows: 0 });
  assert.deepEqual(connections(engine), [{ application_id: APP, file_path: own }]);
  const tables = new DatabaseSync(own, { readOnly: true })
    .prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")
    .all();
  assert.deepEqual(
    tables.map((row) => row.name),
    ['notes', 'settings', 'vorlane_values', 'workflows'],
    'a user base with tables of common names is the user’s',
  );
});

test('a pipe put beside the connected base as its journal is refused at each use, and the engine answers meanwhile', async (t) => {
  const { engine } = await connectedBot(t);
  const path = sqliteFile(join(temporaryFolder(t), 'base.sqlite'));
  await engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'file', path });
  const write = () =>
    engine.request({
      action: 'writeDatabaseValue',
      guildId: GUILD,
      owner: 'server',
      key: 'argent',
      operation: 'add',
      value: '5',
    });
  assert.deepEqual(await write(), { ok: true, result: '5' });

  execFileSync('mkfifo', [`${path}-journal`]);
  assert.deepEqual(await write(), { ok: false, error: UNREADABLE });
  assert.deepEqual(await engine.result({ action: 'databaseStatus', guildId: GUILD }), {
    connected: false,
    path,
    error: UNREADABLE,
    guildRows: 0,
  });
  assert.equal((await engine.request({ action: 'status' })).data.status, 'connected');

  rmSync(`${path}-journal`);
  assert.deepEqual(await write(), { ok: true, result: '10' }, 'the pipe gone, the base is used again');
});

test('values are written with their operations and listed 25 a page with a literal search', async (t) => {
  const { engine } = await connectedBot(t);
  await engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'managed' });
  const write = (fields) =>
    engine.request({
      action: 'writeDatabaseValue',
      guildId: GUILD,
      owner: 'server',
      key: 'argent',
      value: '',
      ...fields,
    });

  const operations = [
    [{ operation: 'read' }, '0'],
    [{ operation: 'set', value: '10' }, '10'],
    [{ operation: 'add', value: '5' }, '15'],
    [{ operation: 'subtract', value: '20' }, '-5'],
    [{ operation: 'add', value: 'deux' }, { error: 'Les montants doivent être des entiers sûrs.' }],
    [{ operation: 'add', value: '' }, { error: 'Les montants doivent être des entiers sûrs.' }],
    [{ operation: 'read' }, '-5'],
    [{ operation: 'set', owner: '400000000000000001', value: 'membre' }, 'membre'],
    [{ operation: 'delete' }, '0'],
    [{ operation: 'read' }, '0'],
  ];
  for (const [fields, expected] of operations) {
    const reply = await write(fields);
    if (typeof expected === 'string') assert.deepEqual(reply, { ok: true, result: expected }, JSON.stringify(fields));
    else assert.deepEqual(reply, { ok: false, ...expected }, JSON.stringify(fields));
  }

  const refusedKey = await write({ operation: 'set', key: 'Argent' });
  assert.equal(refusedKey.ok, false);
  assert.match(refusedKey.error, /Clé : minuscules, chiffres et underscores\./);

  for (let i = 0; i < 26; i += 1)
    await write({ operation: 'set', key: `cle_${String(i).padStart(2, '0')}`, value: String(i) });
  for (const key of ['axb', 'a_b']) await write({ operation: 'set', key, value: key });
  const list = (search, page) => engine.result({ action: 'listDatabaseValues', guildId: GUILD, search, page });

  const first = await list('cle', 1);
  assert.equal(first.total, 26);
  assert.equal(first.entries.length, 25);
  assert.deepEqual(first.entries[0], { owner: 'server', key: 'cle_00', value: '0' });
  assert.deepEqual((await list('cle', 2)).entries, [{ owner: 'server', key: 'cle_25', value: '25' }]);
  assert.deepEqual(
    (await list('a_b', 1)).entries.map((e) => e.key),
    ['a_b'],
    '_ is no wildcard',
  );
  assert.equal((await list('%', 1)).total, 0, '% is no wildcard');
  assert.equal((await list('', 1)).total, 29);
  assert.equal(
    (await engine.result({ action: 'listDatabaseValues', guildId: GUILD })).total,
    29,
    'absent search and page mean everything, page 1',
  );
});

test('a write on a full disk or a database held by another program is refused in French, and nothing is lost', async (t) => {
  const cases = [
    {
      name: 'full disk',
      block: (engine) => fillDisk(engine.dataFolder),
      error: 'Enregistrement impossible : disque plein.',
    },
    {
      name: 'held database',
      block: (_engine, path) => lockDatabase(path),
      error: 'Base occupée : réessayez dans un instant.',
    },
  ];
  for (const { name, block, error } of cases) {
    const dataFolder = name === 'full disk' ? smallDisk(t) : temporaryFolder(t);
    if (!dataFolder) {
      t.diagnostic('full disk not checked: this process may not mount a small file system');
      continue;
    }
    const { engine } = await connectedBot(t, { dataFolder });
    const { path } = await engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'managed' });
    const write = (value) =>
      engine.request({
        action: 'writeDatabaseValue',
        guildId: GUILD,
        owner: 'server',
        key: 'argent',
        operation: 'set',
        value,
      });
    assert.deepEqual(await write('10'), { ok: true, result: '10' }, name);

    const release = block(engine, path);
    const blocked = await write('20');
    release();
    // The managed file's write-ahead log may still have room from earlier writes once it has been
    // copied back: a write that fits there lands whole, which loses nothing either.
    const landed = name === 'full disk' && blocked.ok;
    assert.deepEqual(blocked, landed ? { ok: true, result: '20' } : { ok: false, error }, name);
    assert.deepEqual((await engine.result({ action: 'listDatabaseValues', guildId: GUILD })).entries, [
      { owner: 'server', key: 'argent', value: landed ? '20' : '10' },
    ]);
    assert.deepEqual(await write('30'), { ok: true, result: '30' }, name);
  }
});

test('members’ commands are answered while a page of values waits for its database', async (t) => {
  const bot = await botOnServer(t);
  const { discord, engine, act } = bot;
  await publishCommand(bot, command('bonjour', trigger(), [message('Bonjour !')]));
  // A file of the user's own keeps its rollback journal, whose write lock holds readers too.
  const own = sqliteFile(join(temporaryFolder(t), 'mon-bot.sqlite'));
  const { path } = await act('connectDatabase', { mode: 'file', path: own });
  await act('writeDatabaseValue', { owner: 'server', key: 'argent', operation: 'set', value: '10' });

  const release = lockDatabase(path);
  let pageAnswered = false;
  const page = engine.request({ action: 'listDatabaseValues', guildId: GUILD_ID, search: '', page: 1 });
  page.then(() => (pageAnswered = true));
  await discord.slash('bonjour').callback;
  assert.equal(pageAnswered, false, 'the acknowledgement came first');
  release();
  assert.deepEqual(await page, {
    ok: true,
    result: { entries: [{ owner: 'server', key: 'argent', value: '10' }], total: 1 },
  });
});
