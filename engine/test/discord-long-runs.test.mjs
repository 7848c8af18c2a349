import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { setTimeout as pause } from 'node:timers/promises';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { ANNOUNCES } from './support/discord-guild.mjs';
import { command, connectedBot, countingCommand, message, publishCommand, trigger } from './support/discord-bot.mjs';
import { temporaryFolder } from './support/engine-process.mjs';

const FAILING_SYNC = fileURLToPath(new URL('./support/failing-sync.mjs', import.meta.url));

const BLOCKS = 1200;
const OTHER_MEMBER = '400000000000000301';

test(
  'while a run of storage blocks goes on, the engine answers the program and another member at once; the run ends with its answer',
  { timeout: 120_000 },
  async (t) => {
    const bot = await connectedBot(t);
    const { discord, engine } = bot;
    await publishCommand(bot, countingCommand('compter', BLOCKS));
    await publishCommand(bot, command('bonjour', trigger(), [message('Bonjour {username}')]));

    const db = new DatabaseSync(engine.databasePath, { readOnly: true });
    t.after(() => db.close());
    const count = () => Number(db.prepare("SELECT value FROM workflow_data WHERE key = 'c'").get()?.value ?? 0);

    discord.slash('compter');
    while (count() === 0) await pause(5);

    const [status, acknowledged] = await Promise.all([
      engine.request({ action: 'status' }).then((reply) => ({ reply, stored: count() })),
      discord.slash('bonjour', { member: { id: OTHER_MEMBER, username: 'autre' } }).callback.then((callback) => ({
        type: callback.body.type,
        stored: count(),
      })),
    ]);
    assert.equal(status.reply.data.status, 'connected');
    assert.ok(status.stored < BLOCKS, `the status is answered while the run goes on (${status.stored} blocks done)`);
    assert.equal(acknowledged.type, 5);
    assert.ok(
      acknowledged.stored < BLOCKS,
      `the other member is answered meanwhile (${acknowledged.stored} blocks done)`,
    );

    await discord.waitForMessage((m) => m.content === 'Bonjour autre');
    const done = await discord.waitForMessage((m) => m.content.startsWith('Compté'));
    assert.equal(done.content, `Compté : ${BLOCKS}`);
    assert.equal(count(), BLOCKS);
  },
);

test('a run that fails on the engine’s own storage tells the member so, never that Discord is out of reach', async (t) => {
  const bot = await connectedBot(t);
  const { discord, engine } = bot;
  await publishCommand(bot, countingCommand('compter', 1));
  // The engine's file refuses the write, as a damaged or refusing disk would: a local failure.
  const db = new DatabaseSync(engine.databasePath, { timeout: 5000 });
  db.exec("CREATE TRIGGER refused BEFORE INSERT ON workflow_data BEGIN SELECT RAISE(ABORT, 'refusé'); END");
  db.close();

  discord.slash('compter');
  const answer = await discord.waitForMessage((m) => m.content.startsWith('❌'));
  assert.equal(answer.content, '❌ Le moteur n’a pas pu traiter la demande.');
});

test('a call to Discord whose answer never comes readable is told as Discord out of reach', async (t) => {
  const bot = await connectedBot(t);
  const { discord } = bot;
  await publishCommand(
    bot,
    command('annoncer', trigger(), [
      { kind: 'sendChannel', data: { channelId: ANNOUNCES, text: 'Annonce' } },
      message('Annonce faite'),
    ]),
  );
  const announces = new RegExp(`^/channels/${ANNOUNCES}/messages$`);
  const page = '<!DOCTYPE html><html><body>Accès filtré</body></html>';
  const cases = [
    ['a 200 cut short, the message posted', () => discord.breakAnswerOnce(announces, { cut: true })],
    [
      'a 200 holding a proxy’s page labelled JSON',
      () =>
        discord.breakAnswerOnce(announces, {
          status: 200,
          text: '<!DOCTYPE html><html><body>Bad gateway</body></html>',
        }),
    ],
    ['a 403 cut short', () => discord.breakAnswerOnce(announces, { status: 403, text: '{"message": "Missing Permis' })],
    ['a 200 whose JSON is no object', () => discord.breakAnswerOnce(announces, { status: 200, text: 'null' })],
    ['a 403 whose JSON is no object', () => discord.breakAnswerOnce(announces, { status: 403, text: 'null' })],
    [
      'a 200 holding a proxy’s page as a page',
      () => discord.breakAnswerOnce(announces, { status: 200, text: page, type: 'text/html' }),
    ],
    [
      'a 403 holding a proxy’s page as a page',
      () => discord.breakAnswerOnce(announces, { status: 403, text: page, type: 'text/html' }),
    ],
    ['a 200 whose body stops coming', () => discord.breakAnswerOnce(announces, { stalled: true })],
    ['bytes that are no HTTP answer', () => discord.garbledRoutes.push(announces)],
  ];
  const told = new Set();
  for (const [answer, breakIt] of cases) {
    breakIt();
    discord.slash('annoncer');
    const reply = await discord.waitForMessage(
      (m) => /^(❌|Annonce)/.test(m.content) && m.channel_id !== ANNOUNCES && !told.has(m),
    );
    told.add(reply);
    assert.equal(reply.content, '❌ Discord est injoignable pour le moment. Réessayez plus tard.', answer);
  }
  assert.equal(discord.messages.filter((m) => m.channel_id === ANNOUNCES).length, 1, 'Discord posted the first one');
});

test('a write that cannot reach the disk fails its run in the engine’s own words, never told as done', async (t) => {
  const failingSync = join(temporaryFolder(t), 'failing-sync');
  const bot = await connectedBot(t, { preload: FAILING_SYNC, environment: { VORLANE_TEST_FAILING_SYNC: failingSync } });
  const { discord } = bot;
  await publishCommand(bot, countingCommand('compter', 1));
  const answers = new Set();
  const run = async () => {
    discord.slash('compter');
    const answer = await discord.waitForMessage((m) => /^(❌|Compté)/.test(m.content) && !answers.has(m));
    answers.add(answer);
    return answer.content;
  };

  for (const [code, told] of [
    ['EIO', '❌ Le moteur n’a pas pu traiter la demande.'],
    ['ENOSPC', '❌ Enregistrement impossible : disque plein.'],
  ]) {
    writeFileSync(failingSync, code);
    assert.equal(await run(), told, code);
  }
  rmSync(failingSync);
  assert.match(await run(), /^Compté : \d+$/, 'the disk back, the run is told once its write is on it');
});
