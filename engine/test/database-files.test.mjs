import assert from 'node:assert/strict';
import { existsSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import { DiscordStandIn } from './support/discord-standin.mjs';
import { GUILD, connectedBot as botOnStandIn } from './support/connected-bot.mjs';
import { connectedBot, command, message, publishCommand, trigger } from './support/discord-bot.mjs';
import { GUILD_ID, MEMBER_ID } from './support/discord-guild.mjs';
import { EngineProcess, temporaryFolder } from './support/engine-process.mjs';
import {
  fillDisk,
  journalMode,
  makeReadOnly,
  lockDatabase,
  readDatabase,
  setJournalMode,
  smallDisk,
  VALUES_TABLE,
  valueIndexes,
  valuesBase,
} from './support/sqlite-files.mjs';

const VALUE_MAX_LENGTH = 2000;

/** Waits until `test()` holds, trying every 50 ms. */
async function until(test) {
  while (!test()) await new Promise((resolve) => setTimeout(resolve, 50));
}

/** /gain: a local-base block adding 7 to the member's "argent", answered "Solde <value>". */
const GAIN = command('gain', trigger(), [
  { kind: 'database', data: { key: 'argent', scope: 'member', operation: 'add', value: '7', result: 'solde' } },
  message('Solde {var:solde}'),
]);

const rowsOf = (count) =>
  Array.from({ length: count }, (_, i) => ['server', `cle_${String(i).padStart(2, '0')}`, String(i)]);

test(
  'an existing base connects while another program reads it: members are answered, its pages read, its index follows',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    await publishCommand(bot, command('bonjour', trigger(), [message('Bonjour !')]));
    const path = valuesBase(join(temporaryFolder(t), 'existante.sqlite'), {
      applicationId: discord.applicationId,
      guildId: GUILD_ID,
      rows: rowsOf(30),
    });

    const release = readDatabase(path);
    const connecting = bot.ask('connectDatabase', { mode: 'file', path });
    await discord.slash('bonjour').callback;
    assert.deepEqual(await connecting, { ok: true, result: { connected: true, path, guildRows: 30 } });
    assert.deepEqual((await bot.act('listDatabaseValues', { search: '', page: 2 })).entries.length, 5);
    assert.deepEqual(valueIndexes(path), [], 'the index waits for the other program');
    release();
    await until(() => valueIndexes(path).includes('vorlane_values_by_key'));
    assert.deepEqual((await bot.act('listDatabaseValues', { search: 'cle_2', page: 1 })).total, 10);
  },
);

test('a base that cannot take the index, read-only or on a full disk, connects and its pages read', async (t) => {
  const cases = [
    { name: 'read-only', block: (folder) => makeReadOnly(folder, true) },
    { name: 'full disk', block: (folder) => (fillDisk(folder), true) },
  ];
  for (const { name, block } of cases) {
    const folder = smallDisk(t, '4m');
    if (!folder) {
      t.diagnostic(`${name} not checked: this process may not mount a small file system`);
      continue;
    }
    const bot = await connectedBot(t);
    const path = valuesBase(join(folder, 'base.sqlite'), {
      applicationId: bot.discord.applicationId,
      guildId: GUILD_ID,
      rows: rowsOf(30),
    });
    const withoutTable = valuesBase(join(folder, 'autre.sqlite'), {
      applicationId: bot.discord.applicationId,
      guildId: GUILD_ID,
      setup: 'CREATE TABLE notes (body TEXT)',
    });
    if (!block(folder)) {
      t.diagnostic(`${name} not checked: this process may not make a folder read-only`);
      continue;
    }
    assert.deepEqual(
      await bot.ask('connectDatabase', { mode: 'file', path }),
      { ok: true, result: { connected: true, path, guildRows: 30 } },
      name,
    );
    const { entries, total } = await bot.act('listDatabaseValues', { search: '', page: 1 });
    assert.deepEqual([entries.length, total, entries[0]], [25, 30, { owner: 'server', key: 'cle_00', value: '0' }]);
    assert.deepEqual(valueIndexes(path), [], name);
    if (name === 'read-only') {
      assert.deepEqual(
        await bot.ask('connectDatabase', { mode: 'file', path: withoutTable }),
        {
          ok: true,
          result: { connected: false, error: 'Fichier SQLite illisible : vérifiez ses droits d’accès.', guildRows: 0 },
        },
        'a read-only base without the values table cannot take it',
      );
    }
  }
});

/** A table of the user's own, whose value column takes any type, NULL included. */
const TYPED_TABLE = `CREATE TABLE vorlane_values (application_id TEXT NOT NULL, guild_id TEXT NOT NULL,
  owner TEXT NOT NULL, key TEXT NOT NULL, value, updated_at TEXT NOT NULL,
  PRIMARY KEY (application_id, guild_id, owner, key))`;
const TYPED_ROWS = [
  ['server', 'blob', new Uint8Array([0xde, 0xad, 0xbe, 0xef])],
  ['server', 'entier', 9007199254740993n],
  ['server', 'nul', null],
  ['server', 'reel', 0.5],
  ['server', 'texte', 'ordinaire'],
];

test(
  'a page stays small whatever the file holds: long texts are cut, other SQLite types shown as text, both marked',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { engine } = bot;
    const folder = temporaryFolder(t);
    const base = (name, rows, setup) =>
      valuesBase(join(folder, name), { applicationId: bot.discord.applicationId, guildId: GUILD_ID, rows, setup });
    const cases = [
      {
        path: base('longues.sqlite', [
          ['server', 'k'.repeat(100), 'clé trop longue'],
          ['server', 'long', 'x'.repeat(3_000_000)],
          ['server', 'texte', 'ordinaire'],
        ]),
        entries: [
          { owner: 'server', key: `${'k'.repeat(63)}…`, value: 'clé trop longue', shown: 'cut' },
          { owner: 'server', key: 'long', value: `${'x'.repeat(VALUE_MAX_LENGTH - 1)}…`, shown: 'cut' },
          { owner: 'server', key: 'texte', value: 'ordinaire' },
        ],
      },
      {
        path: base('types.sqlite', TYPED_ROWS, TYPED_TABLE),
        entries: [
          { owner: 'server', key: 'blob', value: "X'DEADBEEF'", shown: 'converted' },
          { owner: 'server', key: 'entier', value: '9007199254740993', shown: 'converted' },
          { owner: 'server', key: 'nul', value: '', shown: 'converted' },
          { owner: 'server', key: 'reel', value: '0.5', shown: 'converted' },
          { owner: 'server', key: 'texte', value: 'ordinaire' },
        ],
      },
    ];
    for (const { path, entries } of cases) {
      await bot.act('connectDatabase', { mode: 'file', path });
      const reply = await engine.request({ action: 'listDatabaseValues', guildId: GUILD_ID, search: '', page: 1 });
      assert.ok(engine.lines.at(-1).length < 16_384, `${path}: the reply is small`);
      assert.deepEqual(reply, { ok: true, result: { entries, total: entries.length } }, path);
      assert.equal((await bot.act('databaseStatus')).guildRows, entries.length);
    }
  },
);

test('blocks read values of other SQLite types as text, NULL as no value', { timeout: 60_000 }, async (t) => {
  const bot = await connectedBot(t);
  const { discord } = bot;
  const path = valuesBase(join(temporaryFolder(t), 'types.sqlite'), {
    applicationId: discord.applicationId,
    guildId: GUILD_ID,
    rows: TYPED_ROWS,
    setup: TYPED_TABLE,
  });
  await bot.act('connectDatabase', { mode: 'file', path });
  const read = (key) => ({
    kind: 'database',
    data: { key, scope: 'server', operation: 'read', value: '', result: 'v' },
  });
  await publishCommand(
    bot,
    command('lire', trigger(), [read('entier'), message('entier {var:v}'), read('nul'), message('nul {var:v}')]),
  );
  discord.slash('lire');
  await discord.waitForMessage((m) => m.content === 'nul 0' || m.content.startsWith('❌'));
  assert.deepEqual(
    discord.messages.map((m) => m.content),
    ['entier 9007199254740993', 'nul 0'],
  );
});

test(
  'when the connected file is replaced or deleted, members read the file that is there or the database’s own words',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    const folder = temporaryFolder(t);
    const base = (name, amount) =>
      valuesBase(join(folder, name), {
        applicationId: discord.applicationId,
        guildId: GUILD_ID,
        rows: [[MEMBER_ID, 'argent', String(amount)]],
      });
    const path = base('banque.sqlite', 5);
    await publishCommand(bot, GAIN);
    await bot.act('connectDatabase', { mode: 'file', path });
    discord.slash('gain');
    await discord.waitForMessage((m) => m.content === 'Solde 12');

    renameSync(base('copie.sqlite', 100), path);
    discord.slash('gain');
    await discord.waitForMessage((m) => m.content === 'Solde 107' || m.content.startsWith('❌'));
    assert.equal(discord.messages.at(-1).content, 'Solde 107');

    rmSync(path);
    discord.slash('gain');
    await discord.waitForMessage((m) => m.content.startsWith('❌'));
    assert.equal(discord.messages.at(-1).content, '❌ Le fichier de la base connectée est introuvable.');
  },
);

test('a file that is no SQLite base any more answers each page read at once, in its own words', async (t) => {
  const dataFolder = temporaryFolder(t);
  const first = await botOnStandIn(t, { dataFolder });
  const path = valuesBase(join(temporaryFolder(t), 'base.sqlite'), {
    applicationId: first.discord.applicationId,
    guildId: GUILD,
    rows: rowsOf(3),
  });
  await first.engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'file', path });
  await first.engine.close();

  // The file is no longer a database: the next engine finds it so as it opens it.
  writeFileSync(path, Buffer.alloc(8192, 0x2a));
  const discord = await new DiscordStandIn().listen();
  t.after(() => discord.close());
  const engine = EngineProcess.launch(t, {
    dataFolder,
    environment: { ...discord.environment(), VORLANE_DISCORD_BUDGET_MS: '3000' },
  });
  await engine.request({ action: 'start', token: discord.token, applicationId: discord.applicationId });
  await engine.waitForStatus((status) => status.status === 'connected');
  const dropped = { ok: false, error: 'Ce fichier n’est pas une base SQLite.' };
  const list = () => engine.request({ action: 'listDatabaseValues', guildId: GUILD, search: '', page: 1 });
  assert.deepEqual([await list(), await list()], [dropped, dropped]);
  assert.deepEqual(await engine.result({ action: 'databaseStatus', guildId: GUILD }), {
    connected: false,
    path,
    error: 'Ce fichier n’est pas une base SQLite.',
    guildRows: 0,
  });
});

test(
  'a member’s write never waits behind a read of the managed file, and on a file of the user’s own it waits without holding other members',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    await publishCommand(bot, command('bonjour', trigger(), [message('Bonjour !')]));
    await publishCommand(bot, GAIN);
    const answers = () => discord.messages.filter((m) => /^(Solde|❌)/.test(m.content)).map((m) => m.content);

    // The managed file is the engine's own: readers and a writer go together.
    const { path: managed } = await bot.act('connectDatabase', { mode: 'managed' });
    let release = readDatabase(managed);
    discord.slash('gain');
    await discord.waitForMessage((m) => /^(Solde|❌)/.test(m.content));
    release();
    assert.deepEqual(answers(), ['Solde 7']);
    assert.equal(journalMode(managed), 'wal');

    // A file of the user's own keeps its rollback journal: the write waits for the reader to end,
    // and the bot answers the other members meanwhile.
    const own = valuesBase(join(temporaryFolder(t), 'banque.sqlite'), {
      applicationId: discord.applicationId,
      guildId: GUILD_ID,
      rows: [[MEMBER_ID, 'argent', '100']],
    });
    await bot.act('connectDatabase', { mode: 'file', path: own });
    release = readDatabase(own);
    discord.slash('gain');
    await discord.slash('bonjour', { member: { id: '400000000000000002', username: 'autre' } }).callback;
    await discord.waitForMessage((m) => m.content === 'Bonjour !');
    assert.deepEqual(answers(), ['Solde 7'], 'the write still waits');
    release();
    await discord.waitForMessage((m) => m.content === 'Solde 107' || m.content.startsWith('❌'));
    assert.deepEqual(answers(), ['Solde 7', 'Solde 107']);
    assert.equal(journalMode(own), 'delete');
  },
);

/** A file of the user's own holding ten keys for each of `members` members, made by one statement. */
function largeBase(path, members, ids) {
  const keys = ['argent', 'banque', 'bonus', 'defaites', 'messages', 'niveau', 'score', 'titre', 'victoires', 'xp'];
  return valuesBase(path, {
    ...ids,
    setup: `${VALUES_TABLE}; INSERT INTO vorlane_values
      WITH RECURSIVE member(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM member WHERE n + 1 < ${members})
      SELECT '${ids.applicationId}', '${ids.guildId}', CAST(400000000000000000 + n AS TEXT), keys.column1,
        CAST(n AS TEXT), '2026-01-01T00:00:00.000Z'
      FROM member CROSS JOIN (VALUES ${keys.map((key) => `('${key}')`).join(', ')}) AS keys`,
  });
}

/** The page as one query over the whole file answers it. */
function pageOfFile(path, ids, search, page) {
  const db = new DatabaseSync(path, { readOnly: true, timeout: 5000 });
  try {
    const filter = 'WHERE application_id = ? AND guild_id = ? AND instr(key, ?) > 0';
    const at = [ids.applicationId, ids.guildId, search];
    const total = db.prepare(`SELECT count(*) AS n FROM vorlane_values ${filter}`).get(...at).n;
    const entries = db
      .prepare(`SELECT owner, key, value FROM vorlane_values ${filter} ORDER BY key, owner LIMIT 25 OFFSET ?`)
      .all(...at, Math.max(0, page - 1) * 25)
      .map((row) => ({ ...row }));
    return { entries, total };
  } finally {
    db.close();
  }
}

const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

test(
  'pages of a large file of the user’s own read as before, and a member’s write waits for none of them to end',
  { timeout: 240_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    await publishCommand(bot, GAIN);
    const ids = { applicationId: discord.applicationId, guildId: GUILD_ID };
    const path = largeBase(join(temporaryFolder(t), 'grande.sqlite'), 60_001, ids);
    await bot.act('connectDatabase', { mode: 'file', path });
    await until(() => valueIndexes(path).includes('vorlane_values_by_key'));
    const list = (search, page) => bot.act('listDatabaseValues', { search, page });

    // Pages at both ends, in the middle, past the end, on either side of the walk's steps, searched.
    // Each key holds 60,001 members, so that the steps of the walk fall inside the keys' runs.
    const pages = [
      ['', 1],
      ['', 801],
      ['', 12_001],
      ['', 24_001],
      ['', 24_002],
      ['e', 4801],
      ['e', 10_000],
      ['niv', 1],
      ['niv', 600],
      ['niv', 2401],
      ['xp', 2401],
      ['zz', 1],
      ['ARGENT', 1],
    ];
    for (const [search, page] of pages) {
      const expected = pageOfFile(path, ids, search.toLowerCase(), page);
      assert.deepEqual(await list(search, page), expected, `${search} page ${page}`);
    }
    assert.equal((await bot.act('databaseStatus')).guildRows, 600_010);

    const pageTimes = [];
    const timed = async (work) => {
      const started = performance.now();
      await work();
      return performance.now() - started;
    };
    for (let read = 0; read < 3; read += 1) pageTimes.push(await timed(() => list('', 12_001)));
    // A member's /gain, from the interaction to its answer.
    const answered = new Set();
    const writes = async () => {
      const times = [];
      for (let write = 1; write <= 8; write += 1) {
        times.push(
          await timed(async () => {
            discord.slash('gain');
            answered.add(await discord.waitForMessage((m) => /^(Solde|❌)/.test(m.content) && !answered.has(m)));
          }),
        );
        await new Promise((resolve) => setTimeout(resolve, 37 * write));
      }
      return times;
    };
    const alone = await writes();

    // Pages read back to back while a write follows another: none waits for a whole read.
    let reading = true;
    const browsing = (async () => {
      while (reading) pageTimes.push(await timed(() => list('', 12_001)));
    })();
    const beside = await writes();
    reading = false;
    await browsing;
    const described = `writes ${beside.map(Math.round)} ms beside pages of ${Math.round(median(pageTimes))} ms, ${alone.map(Math.round)} ms alone`;
    t.diagnostic(described);
    assert.ok(Math.max(...beside) < Math.max(...alone) + median(pageTimes) / 2, described);
    assert.deepEqual(
      discord.messages.filter((m) => m.content.startsWith('❌')),
      [],
    );
    assert.equal(journalMode(path), 'delete');
  },
);

test(
  'a managed base left in rollback-journal mode reads while it writes from its next opening',
  { timeout: 60_000 },
  async (t) => {
    const dataFolder = temporaryFolder(t);
    const first = await botOnStandIn(t, { dataFolder });
    const { path } = await first.engine.result({ action: 'connectDatabase', guildId: GUILD, mode: 'managed' });
    await first.engine.close();
    setJournalMode(path, 'delete');

    const { engine } = await botOnStandIn(t, { dataFolder });
    assert.equal((await engine.result({ action: 'databaseStatus', guildId: GUILD })).connected, true);
    await until(() => journalMode(path) === 'wal');
    const release = readDatabase(path);
    const write = { action: 'writeDatabaseValue', guildId: GUILD, owner: 'server', key: 'argent', operation: 'set' };
    assert.deepEqual(await engine.request({ ...write, value: '10' }), { ok: true, result: '10' });
    release();
  },
);

test(
  'a member’s write waiting for a held file when it is disconnected and deleted answers in French and creates nothing',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord } = bot;
    await publishCommand(bot, GAIN);
    const path = valuesBase(join(temporaryFolder(t), 'banque.sqlite'), {
      applicationId: discord.applicationId,
      guildId: GUILD_ID,
      rows: [[MEMBER_ID, 'argent', '100']],
    });
    await bot.act('connectDatabase', { mode: 'file', path });
    const release = lockDatabase(path);
    await discord.slash('gain').callback;
    await bot.act('disconnectDatabase');
    release();
    rmSync(path);
    await discord.waitForMessage((m) => /^(Solde|❌)/.test(m.content));
    // Busy when the write waited for the file; a run that, although acknowledged, only got to its
    // write once the file was disconnected is told so.
    assert.match(
      discord.messages.at(-1).content,
      /^❌ (Base occupée : réessayez dans un instant|Aucune base locale n’est connectée à ce bot)\.$/,
    );
    assert.equal(existsSync(path), false);
  },
);

test('a file that another program holds while it is connected is refused as busy, not as no SQLite base', async (t) => {
  const bot = await connectedBot(t);
  const path = valuesBase(join(temporaryFolder(t), 'tenue.sqlite'), {
    applicationId: bot.discord.applicationId,
    guildId: GUILD_ID,
    rows: rowsOf(3),
  });
  const release = lockDatabase(path);
  t.after(release);
  assert.deepEqual(await bot.ask('connectDatabase', { mode: 'file', path }), {
    ok: true,
    result: { connected: false, error: 'Base occupée : réessayez dans un instant.', guildRows: 0 },
  });
});

/** The processor time that the process `pid` has used so far, in clock ticks. */
function processorTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

test(
  'a file whose keys are not UTF-8, or of any SQLite type, is counted and paged to its end, and the engine then rests',
  { timeout: 120_000 },
  async (t) => {
    // Short budget: a reader that never ends is refused soon rather than after 40 seconds.
    const bot = await connectedBot(t, { environment: { VORLANE_DISCORD_BUDGET_MS: '10000' } });
    const ids = { applicationId: bot.discord.applicationId, guildId: GUILD_ID };
    // 20,000 members hold "argent" and as many "côte" written in Latin-1 (63 f4 74 65): more entries
    // of one key than one step of the walk reads. The index is there from the start.
    const members = (key) => `SELECT '${ids.applicationId}', '${ids.guildId}', CAST(400000000000000000 + n AS TEXT),
        ${key}, CAST(n AS TEXT), '2026-01-01T00:00:00.000Z' FROM member`;
    const path = valuesBase(join(temporaryFolder(t), 'latin1.sqlite'), {
      ...ids,
      setup: `${VALUES_TABLE};
        CREATE INDEX vorlane_values_by_key ON vorlane_values (application_id, guild_id, key, owner);
        INSERT INTO vorlane_values
          WITH RECURSIVE member(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM member WHERE n + 1 < 20000)
          ${members("'argent'")} UNION ALL ${members("CAST(x'63f47465' AS TEXT)")}
          UNION ALL SELECT '${ids.applicationId}', '${ids.guildId}', 'server', CAST(x'ff' AS TEXT), 'octet', ''`,
    });

    assert.deepEqual(await bot.ask('connectDatabase', { mode: 'file', path }), {
      ok: true,
      result: { connected: true, path, guildRows: 40_001 },
    });
    assert.equal((await bot.act('databaseStatus')).guildRows, 40_001);
    const list = (search, page) => bot.act('listDatabaseValues', { search, page });
    const first = await list('', 1);
    assert.deepEqual(first.entries[0], { owner: '400000000000000000', key: 'argent', value: '0' });
    assert.equal(first.total, 40_001);
    const last = await list('', 1601);
    assert.deepEqual(last.entries, [{ owner: 'server', key: '\ufffd', value: 'octet' }]);
    assert.equal((await list('ARGENT', 800)).entries.length, 25);
    assert.equal((await list('te', 1)).total, 20_000);

    // A file in UTF-16 whose columns take any type: the walk steps over numbers, texts that are not
    // UTF-16 and blobs, 20,000 of each, and counts each entry once.
    const typed = valuesBase(join(temporaryFolder(t), 'types.sqlite'), {
      ...ids,
      setup: `PRAGMA encoding = 'UTF-16le';
        CREATE TABLE vorlane_values (application_id TEXT NOT NULL, guild_id TEXT NOT NULL, owner NOT NULL,
          key NOT NULL, value, updated_at, PRIMARY KEY (application_id, guild_id, owner, key));
        CREATE INDEX vorlane_values_by_key ON vorlane_values (application_id, guild_id, key, owner);
        INSERT INTO vorlane_values
          WITH RECURSIVE member(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM member WHERE n + 1 < 20000)
          SELECT '${ids.applicationId}', '${ids.guildId}', 400000000000000000 + n, keys.column1, n, ''
          FROM member CROSS JOIN (VALUES (2.5), (7), (CAST(x'00d8' AS TEXT)), (x'00ff')) AS keys`,
    });
    await bot.act('connectDatabase', { mode: 'file', path: typed });
    assert.equal((await bot.act('databaseStatus')).guildRows, 80_000);
    assert.deepEqual((await list('', 3200)).entries.at(-1), {
      owner: '400000000000019999',
      key: "X'00FF'",
      value: '19999',
      shown: 'converted',
    });

    const pid = bot.engine.child.pid;
    const before = processorTicks(pid);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const used = processorTicks(pid) - before;
    assert.ok(used < 30, `the engine used ${used} ticks of processor in one idle second`);
  },
);

test(
  'a file of the user’s own lists its entries whose key or owner is NULL, and its keys are searched whatever their case',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const table = `CREATE TABLE vorlane_values (application_id TEXT NOT NULL, guild_id TEXT NOT NULL,
      owner TEXT, key TEXT, value TEXT, updated_at TEXT, PRIMARY KEY (application_id, guild_id, owner, key))`;
    const path = valuesBase(join(temporaryFolder(t), 'nulles.sqlite'), {
      applicationId: bot.discord.applicationId,
      guildId: GUILD_ID,
      setup: table,
      rows: [
        ['server', null, 'sans clé'],
        [null, 'argent', '5'],
        ['server', 'Score', '12'],
        ['server', 'score_total', '3'],
        ['server', 'CÔTE', 'nord'],
      ],
    });
    await bot.act('connectDatabase', { mode: 'file', path });
    // Apart, so that each fault shows on its own.
    await t.test('entries whose key or owner is NULL', async () => {
      assert.equal((await bot.act('databaseStatus')).guildRows, 5);
      assert.deepEqual(await bot.act('listDatabaseValues', { search: '', page: 1 }), {
        entries: [
          { owner: 'server', key: '', value: 'sans clé', shown: 'converted' },
          { owner: 'server', key: 'CÔTE', value: 'nord' },
          { owner: 'server', key: 'Score', value: '12' },
          { owner: '', key: 'argent', value: '5', shown: 'converted' },
          { owner: 'server', key: 'score_total', value: '3' },
        ],
        total: 5,
      });
    });
    await t.test('keys whatever their case', async () => {
      const found = async (search) =>
        (await bot.act('listDatabaseValues', { search, page: 1 })).entries.map((entry) => entry.key);
      for (const search of ['score', 'Score', 'SCORE']) {
        assert.deepEqual(await found(search), ['Score', 'score_total'], search);
      }
      assert.deepEqual([await found('CÔTE'), await found('cÔte')], [['CÔTE'], ['CÔTE']]);
    });
  },
);

test(
  'a file whose index of the page’s name is not the page’s own is read without it',
  { timeout: 60_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const folder = temporaryFolder(t);
    const indexes = {
      'another table': 'CREATE TABLE notes (body TEXT); CREATE INDEX vorlane_values_by_key ON notes (body)',
      partial: `CREATE INDEX vorlane_values_by_key ON vorlane_values (application_id, guild_id, key, owner)
      WHERE key <> 'cle_00'`,
      'other columns': 'CREATE INDEX vorlane_values_by_key ON vorlane_values (value)',
    };
    for (const [name, index] of Object.entries(indexes)) {
      const path = valuesBase(join(folder, `${name}.sqlite`), {
        applicationId: bot.discord.applicationId,
        guildId: GUILD_ID,
        setup: `${VALUES_TABLE}; ${index}`,
        rows: rowsOf(30),
      });
      await bot.act('connectDatabase', { mode: 'file', path });
      const { entries, total } = await bot.act('listDatabaseValues', { search: '', page: 2 });
      assert.deepEqual(
        [entries.map((entry) => entry.key), total],
        [['cle_25', 'cle_26', 'cle_27', 'cle_28', 'cle_29'], 30],
        name,
      );
    }
  },
);
