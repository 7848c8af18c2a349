import assert from 'node:assert/strict';
import { DatabaseSync } from 'node:sqlite';
import { setTimeout as pause } from 'node:timers/promises';
import { test } from 'node:test';
import { ANNOUNCES } from './support/discord-guild.mjs';
import { command, connectedBot, countingCommand, message, publishCommand, trigger } from './support/discord-bot.mjs';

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

test('a call to Discord that gets no answer a client can read is told as Discord out of reach', async (t) => {
  const bot = await connectedBot(t);
  const { discord } = bot;
  await publishCommand(
    bot,
    command('annoncer', trigger(), [{ kind: 'sendChannel', data: { channelId: ANNOUNCES, text: 'Annonce' } }]),
  );
  discord.garbledRoutes.push(new RegExp(`^/channels/${ANNOUNCES}/messages$`));

  discord.slash('annoncer');
  const answer = await discord.waitForMessage((m) => m.content.startsWith('❌'));
  assert.equal(answer.content, '❌ Discord est injoignable pour le moment. Réessayez plus tard.');
});
