import assert from 'node:assert/strict';
import { test } from 'node:test';
import { EngineProcess, temporaryFolder } from './support/engine-process.mjs';

test('requests written back to back, at once after launch, get one reply line each, in order', async (t) => {
  const engine = EngineProcess.launch(t);
  engine.write('{"action":"status"}\n{"action":"stop"}\n{"action":"status"}\n');
  const replies = [await engine.nextLine(), await engine.nextLine(), await engine.nextLine()].map((line) =>
    JSON.parse(line),
  );
  assert.deepEqual(
    replies.map((r) => [r.ok, r.data.status]),
    [
      [true, 'stopped'],
      [true, 'stopped'],
      [true, 'stopped'],
    ],
  );
  assert.equal(replies[1].data.logs.at(-1).message, 'Le bot est déjà arrêté.');
  assert.equal(await engine.close(), 0);
  assert.equal(engine.lines.length, 3, 'nothing but replies on standard output');
});

test('only a line feed ends a request: a carriage return inside or before it is part of the line', async (t) => {
  const engine = EngineProcess.launch(t);
  engine.write('{"action":"status",\r"extra":1}\n{"action":"stop"}\r\n{"action":"status"}\n');
  const replies = [await engine.nextLine(), await engine.nextLine(), await engine.nextLine()].map((line) =>
    JSON.parse(line),
  );
  assert.deepEqual(
    replies.map((r) => r.ok),
    [false, true, true],
  );
  assert.match(replies[0].error, /^Requête status invalide/);
  assert.equal(replies[1].data.logs.at(-1).message, 'Le bot est déjà arrêté.');
  assert.equal(await engine.close(), 0);
  assert.equal(engine.lines.length, 3, 'one reply a request');
});

/** The longest request the program relays, in bytes. */
const LONGEST_REQUEST = 262_144;

/** A status request padded to exactly `bytes` bytes of UTF-8, mostly two-byte characters. */
function paddedLine(bytes) {
  const frame = Buffer.byteLength('{"action":"status","pad":""}');
  const filler = bytes - frame;
  return `{"action":"status","pad":"${'a'.repeat(filler % 2)}${'é'.repeat(Math.floor(filler / 2))}"}`;
}

test('a line longer than the longest request is refused in French and the next line is read as usual', async (t) => {
  const engine = EngineProcess.launch(t);
  const cases = [
    { bytes: LONGEST_REQUEST, error: /^Requête status invalide/ },
    { bytes: LONGEST_REQUEST + 1, error: /^Requête trop volumineuse \(256 Ko maximum\)\.$/ },
    { bytes: 16 * 1024 * 1024, error: /^Requête trop volumineuse \(256 Ko maximum\)\.$/ },
  ];
  for (const { bytes, error } of cases) {
    const line = Buffer.from(paddedLine(bytes) + '\n');
    assert.equal(line.length, bytes + 1);
    // Written in odd pieces, so that characters are split between the chunks the engine reads.
    for (let start = 0; start < line.length; start += 65_537)
      engine.child.stdin.write(line.subarray(start, start + 65_537));
    engine.write('{"action":"status"}\n');
    const [refused, status] = [JSON.parse(await engine.nextLine()), JSON.parse(await engine.nextLine())];
    assert.equal(refused.ok, false);
    assert.match(refused.error, error, `${bytes} bytes`);
    assert.equal(status.data.status, 'stopped');
  }
  assert.equal(await engine.close(), 0);
});

test('unreadable and unknown requests are refused in French and the engine goes on', async (t) => {
  const engine = EngineProcess.launch(t);
  const cases = [
    ['not json\n', 'Requête invalide.'],
    ['[1,2]\n', 'Requête invalide.'],
    ['{"action":"explode"}\n', 'Action inconnue.'],
    ['{"action":"Status"}\n', 'Action inconnue.'],
  ];
  for (const [line, error] of cases) {
    const reply = engine.nextLine();
    engine.write(line);
    assert.deepEqual(JSON.parse(await reply), { ok: false, error }, line);
  }
  const extraKey = await engine.request({ action: 'status', verbose: true });
  assert.equal(extraKey.ok, false);
  assert.match(extraKey.error, /^Requête status invalide/);
  assert.equal(extraKey.data.status, 'stopped', 'a refused runtime action still reports the status');
  assert.equal((await engine.request({ action: 'status' })).data.status, 'stopped');
});

test('a relative database path is refused under --restricted', async (t) => {
  const folder = temporaryFolder(t);
  const engine = EngineProcess.launch(t, { dataFolder: folder, args: ['--restricted', 'engine.db'] });
  assert.deepEqual(await engine.request({ action: 'status' }), {
    ok: false,
    error: 'Chemin de la base du moteur invalide.',
  });
  assert.equal(await engine.close(), 1);
});

test('the log keeps the last 250 entries, oldest first', async (t) => {
  const engine = EngineProcess.launch(t);
  engine.write('{"action":"stop"}\n'.repeat(260));
  let last;
  for (let i = 0; i < 260; i += 1) last = JSON.parse(await engine.nextLine());
  const logs = last.data.logs;
  assert.equal(logs.length, 250);
  assert.equal(new Set(logs.map((entry) => entry.id)).size, 250);
  assert.ok(logs.every((entry, i) => i === 0 || entry.at >= logs[i - 1].at));
});

test('requests that break their shape are refused with the faulty key named', async (t) => {
  const engine = EngineProcess.launch(t);
  const guildId = '300000000000000001';
  const cases = [
    [{ action: 'listDatabaseValues', guildId, page: 0 }, 'Requête listDatabaseValues invalide (page)'],
    [{ action: 'listDatabaseValues', guildId, search: 'x'.repeat(65) }, 'Requête listDatabaseValues invalide (search)'],
    [
      { action: 'listDatabaseValues', guildId: '3000000000000000', page: 1 },
      'Requête listDatabaseValues invalide (guildId)',
    ],
    [{ action: 'databaseStatus' }, 'Requête databaseStatus invalide (guildId)'],
    [
      { action: 'getWorkflowVersion', guildId, id: 'pas-un-uuid', revision: 1 },
      'Requête getWorkflowVersion invalide (id)',
    ],
    [
      { action: 'setWorkflowEnabled', guildId, id: '6f1c2b9e-3a4d-4e5f-8a9b-0c1d2e3f4a5b', enabled: 'oui' },
      'Requête setWorkflowEnabled invalide (enabled)',
    ],
    [{ action: 'start', token: 'court', applicationId: '200000000000000001' }, 'Requête start invalide (token)'],
  ];
  for (const [request, prefix] of cases) {
    const reply = await engine.request(request);
    assert.equal(reply.ok, false, request.action);
    assert.ok(reply.error.startsWith(prefix), `${reply.error} should start with ${prefix}`);
  }
});
