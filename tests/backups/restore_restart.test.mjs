// A whole restore through the real program: the backup is chosen in one instance, which restarts;
// the new instance restores it at start, behind a safety backup, and reports the outcome.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { DatabaseSync } from 'node:sqlite';
import { attach, freshFolders, launch, quitThroughPage, waitFor, within } from '../shell/support/desktop.mjs';

function items(file) {
  const db = new DatabaseSync(file, { readOnly: true });
  try {
    return db
      .prepare('SELECT value FROM items ORDER BY rowid')
      .all()
      .map((row) => row.value);
  } finally {
    db.close();
  }
}

// The running program's engine may hold the file for a moment: wait for it as the program would.
function write(file, sql) {
  const db = new DatabaseSync(file, { timeout: 5000 });
  try {
    db.exec(sql);
  } finally {
    db.close();
  }
}

const preferences = (language) => ({
  botId: 'legacy',
  preferences: { language, minimizeToTray: true, startWithWindows: false, autoStartBot: false },
});

/** The program's data folder in `folders`, whose engine.db connects one bot database: both paths. */
function dataWithABotDatabase(folders) {
  const data = path.join(folders.env.XDG_DATA_HOME, 'app.vorlane.client');
  const botDb = path.join(folders.root, 'bot.sqlite');
  mkdirSync(data, { recursive: true });
  write(botDb, "CREATE TABLE items(value TEXT); INSERT INTO items VALUES('bot-before');");
  write(
    path.join(data, 'engine.db'),
    "CREATE TABLE items(value TEXT); INSERT INTO items VALUES('engine-before');" +
      'CREATE TABLE database_connections(application_id TEXT PRIMARY KEY, file_path TEXT NOT NULL);' +
      `INSERT INTO database_connections VALUES('12345678901234567', '${botDb}');`,
  );
  return { data, botDb };
}

/**
 * Backs up through `program`, quits it, adds a row to the bot database, then records that backup in
 * `pending` for the next start to restore.
 */
async function pendARestoreOfANewBackup(program, botDb, pending) {
  assert.equal((await program.session.invoke('create_backup', { botId: 'legacy' })).ok, true);
  const [{ id }] = (await program.session.invoke('backup_status', { botId: 'legacy' })).value.backups;
  assert.equal((await quitThroughPage(program)).code, 0);
  write(botDb, "INSERT INTO items VALUES('bot-after');");
  writeFileSync(pending, id);
}

/** Another process holding `file` locked for `seconds`, once it says it holds the lock. */
async function lockHeld(file, seconds) {
  const holder = spawn(process.env.VORLANE_LOCK_HOLDER, [file, seconds], { stdio: ['ignore', 'pipe', 'inherit'] });
  let said = '';
  holder.stdout.on('data', (chunk) => (said += chunk));
  await waitFor(() => said.includes('locked'), 'the lock');
  return holder;
}

test('restore_backup restarts the program, which restores the backup at start', { timeout: 180000 }, async () => {
  const folders = freshFolders();
  const { data, botDb } = dataWithABotDatabase(folders);

  const first = await launch(folders.env);
  let second;
  let failure;
  try {
    assert.deepEqual(await first.session.invoke('save_preferences', preferences('fr')), {
      ok: true,
      value: preferences('fr').preferences,
    });
    assert.deepEqual(await first.session.invoke('create_backup', { botId: 'legacy' }), { ok: true, value: null });
    const [{ id, files }] = (await first.session.invoke('backup_status', { botId: 'legacy' })).value.backups;
    assert.equal(files, 3);

    // What changes after the backup, and is to be undone by the restore.
    assert.equal((await first.session.invoke('save_preferences', preferences('en'))).ok, true);
    write(path.join(data, 'engine.db'), "INSERT INTO items VALUES('engine-after');");
    write(botDb, "INSERT INTO items VALUES('bot-after');");

    // The program may restart before the driver's answer comes back: the exit code below is what counts.
    await first.session
      .execute("window.__VORLANE__.invoke('restore_backup', { botId: 'legacy', id: args[0] }); done(true)", [id])
      .catch(() => {});
    assert.equal((await within(first.app.ended, "the restarting instance's end", 60000)).code, 0);
    await first.close();

    second = await attach(first.inspectorPort);
    const status = (await second.session.invoke('backup_status', { botId: 'legacy' })).value;
    assert.equal(status.restoreResult, 'Sauvegarde restaurée. Les tokens restent ceux du coffre Windows.');
    assert.equal(status.backups.length, 2);
    assert.notEqual(status.backups[0].id, id, 'the safety backup is the newest');
    assert.equal((await second.session.invoke('load_preferences', { botId: 'legacy' })).value.language, 'fr');
    assert.deepEqual(items(path.join(data, 'engine.db')), ['engine-before']);
    assert.deepEqual(items(botDb), ['bot-before']);
    assert.deepEqual(items(path.join(data, 'backups', status.backups[0].id, 'database-12345678901234567.sqlite')), [
      'bot-before',
      'bot-after',
    ]);
  } catch (error) {
    failure = error;
    throw error;
  } finally {
    const ending = second ?? first;
    await ending.session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
    await ending.close();
    // The restarted instance is of the first one's process group: the wait for its end covers both. After
    // a failure above, the instance that was never told to quit is still running: that is told, but the
    // failure is what the test reports.
    await first.app
      .stop()
      .catch((stray) => {
        if (!failure) throw stray;
        console.error(stray.message);
      })
      .finally(() => folders.remove());
  }
});

// The settings database locked by another process (an SQLite tool, say) when the restore first looks
// at it, and free again when it looks a second time: the restore goes on with it, and the program starts.
test(
  'a database busy at the first check of a restore and free at the second is restored',
  { timeout: 180000 },
  async () => {
    const folders = freshFolders();
    const { data, botDb } = dataWithABotDatabase(folders);
    let program = await launch(folders.env);
    let holder;
    try {
      await pendARestoreOfANewBackup(program, botDb, path.join(data, 'restore-pending.txt'));

      // Held through the first check, which gives up after its busy timeout; let go when the second opens it.
      holder = await lockHeld(path.join(data, 'vorlane.db'), '2');
      const released = once(holder, 'exit');

      program = await launch(folders.env);
      assert.deepEqual(await within(released, 'the lock let go'), [0, null]);
      const status = (await program.session.invoke('backup_status', { botId: 'legacy' })).value;
      assert.equal(status.restoreResult, 'Sauvegarde restaurée. Les tokens restent ceux du coffre Windows.');
      assert.deepEqual(items(botDb), ['bot-before']);
    } finally {
      holder?.kill('SIGKILL');
      const exit = await quitThroughPage(program, () => folders.remove());
      assert.equal(exit.code, 0);
    }
  },
);

// A bot database locked by another process through the whole restore at start: that start reports it
// busy and restores nothing. The restore is not tried again: the next start, with the database free,
// keeps what the user has changed since, and the user asks for the restore again.
test('a restore that meets a busy database is reported once and never tried again', { timeout: 180000 }, async () => {
  const folders = freshFolders();
  const { data, botDb } = dataWithABotDatabase(folders);
  const pending = path.join(data, 'restore-pending.txt');
  let program = await launch(folders.env);
  let holder;
  try {
    await pendARestoreOfANewBackup(program, botDb, pending);

    holder = await lockHeld(botDb, '1000000');
    program = await launch(folders.env);
    const busy = 'Base occupée : réessayez dans un instant.';
    assert.equal((await program.session.invoke('backup_status', { botId: 'legacy' })).value.restoreResult, busy);
    assert.equal(existsSync(pending), false);
    const released = once(holder, 'exit');
    holder.kill('SIGKILL');
    await released;
    assert.equal((await quitThroughPage(program)).code, 0);

    program = await launch(folders.env);
    const status = (await program.session.invoke('backup_status', { botId: 'legacy' })).value;
    assert.equal(status.restoreResult, busy);
    assert.equal(status.backups.length, 1, 'no safety backup: nothing was restored');
    assert.deepEqual(items(botDb), ['bot-before', 'bot-after']);
  } finally {
    holder?.kill('SIGKILL');
    const exit = await quitThroughPage(program, () => folders.remove());
    assert.equal(exit.code, 0);
  }
});
