import assert from 'node:assert/strict';
import { join } from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { test } from 'node:test';
import { Client } from 'discord.js';
import { BotSession } from '../src/runtime/bot-session.js';
import { gateDatabase } from '../src/runtime/database-gate.js';
import { DurableWrites } from '../src/storage/durable-writes.js';
import { temporaryFolder } from './support/engine-process.mjs';

/** A session of a bot client that never connects. */
function session(t) {
  const client = new Client({ intents: [] });
  t.after(() => client.destroy());
  return new BotSession(client);
}

test('a sync of the disk that a stopped bot’s run started serves the runs of the bot running now', async (t) => {
  const path = join(temporaryFolder(t), 'engine.db');
  // A file in rollback-journal mode has no log to sync: the sync falls back to a checkpoint.
  const db = gateDatabase(new DatabaseSync(path));
  t.after(() => db.close());
  db.exec('CREATE TABLE writes (n INTEGER)');
  const durable = new DurableWrites(db, path);
  const insert = db.prepare('INSERT INTO writes (n) VALUES (1)');
  const runOf = (bot) =>
    bot.run(() => {
      durable.commit(() => insert.run());
      return durable.flushed();
    });

  const stopped = session(t);
  const stoppedRun = runOf(stopped);
  stopped.end();
  const runningRun = runOf(session(t));

  await assert.doesNotReject(runningRun, 'the running bot’s write is on disk');
  await assert.doesNotReject(stoppedRun, 'the write that the stopped bot made before its stop is on disk too');
  assert.equal(db.prepare('SELECT count(*) AS n FROM writes').get()?.n, 2);
});
