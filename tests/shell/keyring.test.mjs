// The real program beside a keyring that waits on a person: its session's keyring is locked, so that
// the next read or write of a token waits on the unlock prompt for as long as nobody answers it.
import { spawn } from 'node:child_process';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  busCall,
  endRun,
  freshFolders,
  launch,
  processNaming,
  requestClose,
  tray,
  treeWithAFakeEngine,
  waitFor,
  within,
  xWindow,
} from './support/desktop.mjs';

const secrets = '/org/freedesktop/secrets';

/** The object path of the keyring's default collection. */
async function defaultCollection() {
  const alias = await busCall(
    'org.freedesktop.secrets',
    secrets,
    'org.freedesktop.Secret.Service.ReadAlias',
    'default',
  );
  return alias.match(/objectpath '([^']+)'/)[1];
}

/** Locks the keyring's default collection through the Secret Service, as the desktop does on idle. */
async function lockKeyring() {
  const collection = await defaultCollection();
  await busCall('org.freedesktop.secrets', secrets, 'org.freedesktop.Secret.Service.Lock', `['${collection}']`);
}

/**
 * Unlocks the keyring that an earlier test left locked, as the session's start unlocked it: a keyring
 * daemon takes over with the session's password.
 */
async function unlockKeyring() {
  const collection = await defaultCollection();
  const locked = async () =>
    (
      await busCall(
        'org.freedesktop.secrets',
        collection,
        'org.freedesktop.DBus.Properties.Get',
        'org.freedesktop.Secret.Collection',
        'Locked',
      )
    ).includes('true');
  if (!(await locked())) return;
  const daemon = spawn('gnome-keyring-daemon', ['--replace', '--unlock', '--components=secrets'], {
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  daemon.stdin.end('vorlane-test');
  await new Promise((resolve) => daemon.on('exit', resolve));
  await waitFor(async () => !(await locked()), 'the keyring unlocked');
}

/** Whether the keyring's prompter is up, asking a person to unlock it. */
async function promptShown() {
  const answer = await busCall(
    'org.freedesktop.DBus',
    '/org/freedesktop/DBus',
    'org.freedesktop.DBus.NameHasOwner',
    'org.gnome.keyring.SystemPrompter',
  );
  return answer.includes('true');
}

const config = { applicationId: '123456789012345678', guildId: '', minimizeToTray: true };
const token = 'token-for-the-tests-0123456789';

test('a token save waiting on the keyring prompt, and a pile of calls behind it, hold up no read, window, tray, other profile or quit', async () => {
  await unlockKeyring();
  const folders = freshFolders();
  const { binary, engineScript } = treeWithAFakeEngine(folders.root, {});
  const program = await launch(folders.env, { binary });
  try {
    const { session } = program;
    const call = (name, args, what = name) => within(session.invoke(name, args), what);
    assert.equal((await call('runtime_action', { botId: 'legacy', action: 'status' })).ok, true);
    const engine = processNaming(engineScript);
    assert.ok(engine, 'the engine runs');
    assert.deepEqual(await call('save_config', { botId: 'legacy', config, token }), { ok: true, value: null });
    await waitFor(async () => (await xWindow())?.viewable && (await tray.shown()), 'the window and the tray icon');

    await lockKeyring();
    const waitingConfig = { ...config, applicationId: '323456789012345678' };
    await session.execute(
      `window.__VORLANE__.invoke('save_config', args[0]).then((value) => (window.saved = { value }),
         (error) => (window.saved = { error })); done(true)`,
      [{ botId: 'legacy', config: waitingConfig, token: `${token}-2` }],
    );
    await waitFor(promptShown, 'the unlock prompt');
    // A pile of calls for the waiting profile, more than the program has workers: each waits for the
    // profile's engine, which the save holds, and none of them holds up the calls below.
    await session.execute(
      `for (let i = 0; i < 70; i += 1) window.__VORLANE__.invoke('runtime_action', args[0]).catch(() => {});
       done(true)`,
      [{ botId: 'legacy', action: 'status' }],
    );

    const listed = await call('list_bots', { botId: 'legacy' }, 'the list of profiles');
    assert.equal(listed.ok, true, JSON.stringify(listed));
    const created = await call('create_bot', { botId: 'legacy', id: 'other', label: 'Autre' });
    assert.deepEqual(created, { ok: true, value: null });
    const otherConfig = { ...config, applicationId: '223456789012345678' };
    const saved = await call('save_config', { botId: 'other', config: otherConfig }, "another profile's save");
    assert.deepEqual(saved, { ok: true, value: null });
    // The waiting save's application, for another profile, before the waiting save has written it.
    const taken = await call(
      'save_config',
      { botId: 'other', config: waitingConfig },
      'a save of the same application',
    );
    assert.deepEqual(taken, {
      ok: false,
      error: 'Cette application Discord est déjà configurée dans un autre profil.',
      type: 'string',
    });
    assert.equal(await within(session.execute('done(window.saved ?? null)'), 'the page'), null, 'the save waits');

    await requestClose();
    await waitFor(async () => !(await xWindow())?.viewable, 'the window hidden by its close button');
    assert.deepEqual(
      (await within(tray.menu(), 'the tray menu')).map((item) => item.label),
      ['Ouvrir Vorlane', 'Arrêter tous les bots et quitter'],
    );

    session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
    const ended = await within(program.app.ended, "the program's end");
    assert.equal(ended.code, 0, ended.stderr);
    assert.equal(processNaming(engineScript), null, 'the engine ended with the program');
  } finally {
    await endRun(program, folders.remove);
  }
});

// An application id of its own for each profile of a test.
const applicationOf = (index) => `1234567890123456${String(index).padStart(2, '0')}`;

test("piles of calls that read a token wait in the keyring's queue while it waits on its prompt, and hold up no read or the quit", async () => {
  const cases = [
    {
      name: 'four configuration loads for each of 17 profiles',
      profiles: 17,
      flood: `for (const botId of args[0]) for (let i = 0; i < 4; i += 1) calls.push(invoke('load_config', { botId }));`,
    },
    {
      name: "70 saves of one profile's preferences that turn its automatic start on",
      profiles: 1,
      flood: `for (let i = 0; i < 70; i += 1) calls.push(invoke('save_preferences', { botId: 'legacy', preferences:
        { language: 'fr', minimizeToTray: true, startWithWindows: false, autoStartBot: true } }));`,
    },
  ];
  for (const c of cases) {
    await unlockKeyring();
    const folders = freshFolders();
    const program = await launch(folders.env);
    try {
      const { session } = program;
      const call = (name, args, what = name) => within(session.invoke(name, args), `${what} (${c.name})`);
      const profiles = Array.from({ length: c.profiles }, (_, index) => (index === 0 ? 'legacy' : `profile-${index}`));
      for (const [index, botId] of profiles.entries()) {
        if (botId !== 'legacy') await call('create_bot', { id: botId, label: botId });
        const saved = await call('save_config', {
          botId,
          config: { ...config, applicationId: applicationOf(index) },
          token,
        });
        assert.deepEqual(saved, { ok: true, value: null }, c.name);
      }

      await lockKeyring();
      await session.execute(
        `const invoke = (name, args) => window.__VORLANE__.invoke(name, args);
         const calls = [];
         ${c.flood}
         window.answered = 0;
         for (const pending of calls) pending.finally(() => (window.answered += 1)).catch(() => {});
         done(calls.length)`,
        [profiles],
      );
      await waitFor(promptShown, `the unlock prompt (${c.name})`);

      const listed = await call('list_bots', { botId: 'legacy' }, 'the list of profiles');
      assert.deepEqual(
        listed.value?.map((profile) => profile.id),
        profiles,
        `${c.name}: ${JSON.stringify(listed)}`,
      );
      const preferences = await call('load_preferences', { botId: 'legacy' });
      assert.equal(preferences.ok, true, `${c.name}: ${JSON.stringify(preferences)}`);
      assert.equal(await within(session.execute('done(window.answered)'), 'the page'), 0, `${c.name}: the calls wait`);

      session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
      const ended = await within(program.app.ended, `the program's end (${c.name})`);
      assert.equal(ended.code, 0, `${c.name}: ${ended.stderr}`);
    } finally {
      await endRun(program, folders.remove);
    }
  }
});
