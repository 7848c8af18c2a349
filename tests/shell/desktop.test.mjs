// The real program in its own display and session bus, driven through WebKitWebDriver.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ENGINE_REPLY_MAX_BYTES } from '../../model/src/shared/limits.ts';
import {
  attach,
  endRun,
  freshFolders,
  launch,
  processNaming,
  requestClose,
  start,
  tray,
  treeWithAFakeEngine,
  waitFor,
  within,
  xMinimumSize,
  xWindow,
} from './support/desktop.mjs';
import { copiesInAllocatorHeap } from './support/process-memory.mjs';

const policy =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: https://cdn.discordapp.com; connect-src ipc: http://ipc.localhost; " +
  "object-src 'none'; base-uri 'self'; frame-src 'none'; form-action 'none'";

/**
 * One program run with fresh folders and `env` added to its environment; `end()` quits it through the
 * page and gives its exit.
 */
async function runProgram(env = {}) {
  const folders = freshFolders();
  const run = await launch({ ...folders.env, ...env });
  let ended = null;
  return {
    ...run,
    env: folders.env,
    async end() {
      if (!ended) {
        await run.session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
        ended = await within(run.app.ended, "the program's end").catch(() => ({ code: 'still running' }));
        await endRun(run, folders.remove);
      }
      return ended;
    },
  };
}

/**
 * Runs `body` on the program launched in `folders`, then kills it, waits for every process that it
 * started and removes the folders.
 */
async function inProgram(folders, options, body) {
  const run = await launch(folders.env, options);
  try {
    return await body(run, folders);
  } finally {
    await endRun(run, folders.remove);
  }
}

describe('the main window and the page bridge', () => {
  let program;
  before(async () => (program = await runProgram()));
  after(() => program.end());

  test('opens with its title, size and minimum size and renders the page', async () => {
    const window = await waitFor(xWindow, 'the main window');
    assert.deepEqual(window, { viewable: true, width: 1200, height: 850 });
    assert.deepEqual(await xMinimumSize(), [700, 420]);
    await waitFor(() => program.session.execute("done(document.getElementById('root').children.length > 0)"), 'render');
  });

  test('puts its icon in the tray with its tooltip and menu', async () => {
    assert.equal(await waitFor(() => tray.title(), 'the tray icon'), 'Vorlane');
    assert.deepEqual(
      (await tray.menu()).map((item) => item.label),
      ['Ouvrir Vorlane', 'Arrêter tous les bots et quitter'],
    );
  });

  test('answers commands with their result, refusals with a plain string', async () => {
    const cases = [
      [
        'load_preferences',
        { botId: 'legacy' },
        { ok: true, value: { autoStartBot: false, language: 'fr', minimizeToTray: true, startWithWindows: false } },
      ],
      ['load_preferences', { botId: 'pas un id' }, { ok: false, error: 'Profil bot invalide.', type: 'string' }],
      ['no_such_command', {}, { ok: false, error: 'command no_such_command not found', type: 'string' }],
    ];
    for (const [name, args, expected] of cases) {
      assert.deepEqual(await program.session.invoke(name, args), expected, name);
    }
  });

  test("a failure of WebKit's own channel rejects as no refusal, and the page reads it as the transport sentence", async () => {
    const { session } = program;
    await session.execute('document.querySelector("nav a[href=\'/settings\']").click(); done(true)');
    const backupNow =
      "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Sauvegarder maintenant')";
    await waitFor(() => session.execute(`done(${backupNow}?.disabled === false)`), 'the settings page');
    // The channel fails as WebKit fails it: the promise of its message is rejected with WebKit's error.
    await session.execute(`Object.defineProperty(window.webkit.messageHandlers.vorlane, 'postMessage', {
      configurable: true,
      value: () => Promise.reject(new Error('WebKit: the message could not be delivered')),
    }); done(true)`);
    try {
      const failed = await session.invoke('load_preferences', { botId: 'legacy' });
      assert.deepEqual([failed.ok, failed.type], [false, 'object']);
      await session.execute(`${backupNow}.click(); done(true)`);
      await waitFor(
        async () =>
          (await session.execute("done(document.querySelector('.toast span')?.textContent ?? null)")) ===
          'Communication avec l’application Windows impossible.',
        'the transport sentence in the toast',
      );
    } finally {
      await session.execute('delete window.webkit.messageHandlers.vorlane.postMessage; done(true)');
    }
    assert.equal((await session.invoke('load_preferences', { botId: 'legacy' })).ok, true);
  });

  test("refuses a value nested too deep or holding a lone surrogate with the command's own sentence", async () => {
    // Each payload is built in the page, as a page script would, and sent through the bridge.
    const refused = 'Requête invalide ou trop volumineuse.';
    const cases = [
      // About the deepest value that the page's own JSON writer sends (80 KB, under the relay's size bound).
      ['a payload nested 40,000 levels deep', 'importGuild', 'backup: nested(40000)', refused],
      // Deeper than that writer goes, or circular: the bridge sends the call with unreadable arguments.
      ['a payload nested 48,500 levels deep', 'importGuild', 'backup: nested(48500)', refused],
      [
        'a circular payload',
        'importGuild',
        'backup: (() => { const loop = {}; loop.self = loop; return loop; })()',
        refused,
      ],
      // A 60 KB modules file, parsed as the modules page parses an import.
      ['a deep modules file', 'importGuild', "backup: JSON.parse('['.repeat(30000) + ']'.repeat(30000))", refused],
      [
        "a lone surrogate in an imported command's text",
        'saveWorkflow',
        "draft: { name: 'Commande \\uD800' }",
        refused,
      ],
      ['a lone surrogate in a database value', 'writeDatabaseValue', "value: '\\uDC00'", refused],
      // Within the bound the request reaches the engine that the page's status requests keep running.
      ['a payload nested 100 levels deep', 'importGuild', 'backup: nested(100)', null],
    ];
    for (const [name, action, rest, expected] of cases) {
      const answer = await program.session.execute(`
        const nested = (depth) => { let value = []; for (let i = 1; i < depth; i++) value = [value]; return value; };
        const payload = { action: '${action}', guildId: '123456789012345678', ${rest} };
        window.__VORLANE__.invoke('engine_request', { botId: 'legacy', payload }).then(
          (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`);
      if (expected === null) assert.equal(answer.ok, true, `${name}: ${JSON.stringify(answer)}`);
      else assert.deepEqual(answer, { ok: false, error: expected }, name);
    }
    const still = await program.session.invoke('load_preferences', { botId: 'legacy' });
    assert.equal(still.ok, true, 'the program still answers');
  });

  test('a token saved through the bridge leaves no copy in the memory that the program allocates', async () => {
    // The page makes the token from a seed that it reverses, so that the token's text never passes
    // through the driver, whose own messages cross the program's memory.
    const seed = `Seed${process.pid}${Date.now().toString(36)}abcdefghijkl`;
    const saved = await program.session.execute(
      `const token = 'MTAx' + args[0].split('').reverse().join('') + '.GhIjKl.' + 'z'.repeat(38);
       const config = { applicationId: '123456789012345678', guildId: '', minimizeToTray: true, memberEvents: false };
       window.__VORLANE__.invoke('save_config', { botId: 'legacy', config, token }).then(
         (value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
      [seed],
    );
    assert.deepEqual(saved, { ok: true, value: null });
    const marker = [...seed].reverse().join('');
    assert.equal(copiesInAllocatorHeap(program.app.child.pid, marker), 0);
  });

  test('sends the content security policy with the page', async () => {
    const reported = await program.session.execute(`
      document.addEventListener("securitypolicyviolation", (event) => done(event.originalPolicy), { once: true });
      const script = document.createElement("script");
      script.textContent = "window.inlineRan = true";
      document.head.append(script);`);
    assert.equal(reported, policy);
    assert.equal(await program.session.execute('done(window.inlineRan === undefined)'), true);
  });

  test("serves the page's images and style sheets in a form the page can use", async () => {
    const loaded = await program.session.execute(`
      const icon = document.querySelector("link[rel=icon][sizes='32x32']").getAttribute("href");
      const image = new Image();
      image.onload = () => done({ width: image.naturalWidth, rules: document.styleSheets[0].cssRules.length > 0 });
      image.onerror = () => done("the image did not load");
      image.src = icon;`);
    assert.deepEqual(loaded, { width: 32, rules: true });
  });

  test('serves the page on an interface route, so that a reload there works', async () => {
    await program.session.navigate('vorlane://localhost/logs');
    await waitFor(
      () =>
        program.session.execute(
          "done(location.pathname === '/logs' && document.getElementById('root').children.length > 0)",
        ),
      'the page at /logs',
    );
    assert.equal(await program.session.execute('done(document.title)'), 'Vorlane');
  });

  test('quit_application ends the program with code 0', async () => {
    assert.equal((await program.end()).code, 0);
  });
});

describe('closing the window and launching again', () => {
  let program;
  before(async () => {
    program = await runProgram();
    await program.session.execute(
      "window.seen = []; window.__VORLANE__.listen('close-confirmation', (payload) => window.seen.push(payload)); done(true)",
    );
  });
  after(() => program.end());

  test('on a fresh data folder, closing hides the window and tells the page nothing', async () => {
    await requestClose();
    await waitFor(async () => (await xWindow())?.viewable === false, 'the window hidden');
    assert.deepEqual(await program.session.execute('done(window.seen)'), []);
  });

  test('the tray\'s "Ouvrir Vorlane" and its activation gesture bring the hidden window back', async () => {
    const ways = [
      ['the show item', () => tray.click('Ouvrir Vorlane')],
      ['the activation gesture', () => tray.activate()],
    ];
    for (const [name, bringBack] of ways) {
      if ((await xWindow()).viewable) await requestClose();
      await waitFor(async () => (await xWindow())?.viewable === false, `the window hidden before ${name}`);
      await bringBack();
      await waitFor(async () => (await xWindow())?.viewable === true, `the window shown by ${name}`);
    }
  });

  test('in the tray the page is hidden and the mascot stands still; shown again, it floats on', async () => {
    // Whether the mascot's float advances while `ms` milliseconds pass in the page.
    const floats = (ms) =>
      program.session.execute(`
        const float = document.querySelector(".hero-mascot").getAnimations()[0];
        const before = float.currentTime;
        setTimeout(() => done({ hidden: document.hidden, moved: float.currentTime !== before }), ${ms});`);
    if (!(await xWindow()).viewable) await tray.click('Ouvrir Vorlane');
    await waitFor(async () => (await xWindow())?.viewable === true, 'the window shown');
    await requestClose();
    await waitFor(async () => (await xWindow())?.viewable === false, 'the window hidden');
    assert.deepEqual(await floats(500), { hidden: true, moved: false });
    await tray.click('Ouvrir Vorlane');
    await waitFor(async () => (await floats(100)).moved, 'the float moving again');
  });

  test('a second launch, whatever its arguments, exits with code 0 and brings the first window back', async () => {
    await requestClose();
    await waitFor(async () => (await xWindow())?.viewable === false, 'the window hidden');
    const second = start(['--unknown-option', 'some-file.txt'], program.env);
    assert.equal((await within(second.ended, "the second launch's end")).code, 0);
    await second.stop();
    await waitFor(async () => (await xWindow())?.viewable === true, 'the window shown again');
  });

  test('with minimizeToTray off, closing keeps the window and asks the page to confirm', async () => {
    const saved = await program.session.invoke('save_preferences', {
      botId: 'legacy',
      preferences: { language: 'fr', minimizeToTray: false, startWithWindows: false, autoStartBot: false },
    });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    await requestClose();
    await waitFor(() => program.session.execute('done(window.seen.length === 1)'), 'close-confirmation');
    assert.deepEqual(await program.session.execute('done(window.seen)'), [null]);
    assert.equal((await xWindow()).viewable, true);
  });

  test("the tray's quit item ends the program with code 0", async () => {
    await tray.click('Arrêter tous les bots et quitter');
    assert.equal((await within(program.app.ended, "the program's end")).code, 0);
  });
});

test('every way out leaves the settings in vorlane.db itself, with no write-ahead log beside it', async () => {
  const ways = [
    ['quit_application', (run) => run.session.execute("window.__VORLANE__.invoke('quit_application'); done(true)")],
    ['SIGTERM from the session', (run) => run.app.child.kill('SIGTERM')],
  ];
  for (const [name, quit] of ways) {
    await inProgram(freshFolders(), {}, async (run, folders) => {
      const created = await run.session.invoke('create_bot', { botId: 'legacy', id: 'kept-at-exit', label: 'Bot' });
      assert.equal(created.ok, true, JSON.stringify(created));
      await Promise.resolve()
        .then(() => quit(run))
        .catch(() => {});
      assert.equal((await within(run.app.ended, `the end after ${name}`)).code, 0, name);
      const dataDir = `${folders.env.XDG_DATA_HOME}/app.vorlane.client`;
      assert.equal(existsSync(`${dataDir}/vorlane.db`), true, name);
      assert.equal(existsSync(`${dataDir}/vorlane.db-wal`), false, name);
    });
  }
});

test('a fatal start-up failure ends the program with code 101 and says why', async () => {
  const folders = freshFolders();
  writeFileSync(`${folders.root}/not-a-folder`, '');
  // SQLite reads the journal before the settings themselves: a pipe there is no journal, never one waited on.
  mkdirSync(`${folders.root}/piped/app.vorlane.client`, { recursive: true });
  execFileSync('mkfifo', [`${folders.root}/piped/app.vorlane.client/vorlane.db-journal`]);
  const cases = [
    ['a data folder that cannot be created', { XDG_DATA_HOME: `${folders.root}/not-a-folder` }, /data folder/],
    ['no display to open', { DISPLAY: '' }, /^Impossible d’initialiser Vorlane: /],
    [
      'a named pipe at the journal of the settings database',
      { XDG_DATA_HOME: `${folders.root}/piped` },
      /settings database: not a regular file: .*vorlane\.db-journal/,
    ],
  ];
  for (const [name, env, reason] of cases) {
    const app = start([], { ...folders.env, ...env });
    const { code, stderr } = await within(app.ended, name).finally(app.stop);
    assert.equal(code, 101, name);
    assert.match(stderr, reason, name);
  }
  folders.remove();
});

test('a restart ends this instance with code 0 and really starts the new one, once this one has gone', async () => {
  // The ending instance holds its end for a while, its automation's port still open, as a loaded
  // machine holds a large process that ends: the new instance, which listens on the same port, must
  // wait for it.
  const armFolder = mkdtempSync(path.join(tmpdir(), 'vorlane-slow-exit-'));
  const arm = path.join(armFolder, 'arm');
  const program = await runProgram({ LD_PRELOAD: process.env.VORLANE_SLOW_EXIT, VORLANE_SLOW_EXIT_ARM: arm });
  let failure;
  try {
    const backup = await program.session.invoke('create_backup', {});
    assert.equal(backup.ok, true, JSON.stringify(backup));
    const status = await program.session.invoke('backup_status', {});
    const [{ id }] = status.value.backups;
    writeFileSync(arm, '');
    // The program may restart before the driver's answer comes back: the exit code below is what counts.
    await program.session
      .execute("window.__VORLANE__.invoke('restore_backup', { id: args[0] }); done(true)", [id])
      .catch(() => {});
    assert.equal((await within(program.app.ended, 'the ending instance')).code, 0);
    await program.close();

    // The new instance took the same arguments, so its automation listens where the old one did.
    const restarted = await attach(program.inspectorPort);
    const after = await restarted.session.invoke('backup_status', {});
    assert.equal(typeof after.value.restoreResult, 'string');
    await restarted.session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
    await restarted.close();
    await waitFor(async () => (await xWindow()) === null, 'the restarted instance ended');
  } catch (error) {
    failure = error;
    throw error;
  } finally {
    // After a failure above, the restarted instance may never have been told to quit: that is told, but
    // the failure is what the test reports.
    await program
      .end()
      .catch((stray) => {
        if (!failure) throw stray;
        console.error(stray.message);
      })
      .finally(() => rmSync(armFolder, { recursive: true, force: true }));
  }
});

test('quitting while an engine request is pending takes the window and the tray away and ends at once', async () => {
  const folders = freshFolders();
  // The engine stops answering once the file `deaf` exists.
  const deaf = path.join(folders.root, 'deaf');
  const { binary, engineScript } = treeWithAFakeEngine(folders.root, { deafOnce: deaf });
  await inProgram(folders, { binary }, async (run) => {
    const answered = await run.session.invoke('runtime_action', { botId: 'legacy', action: 'status' });
    assert.equal(answered.ok, true, JSON.stringify(answered));
    assert.ok(processNaming(engineScript), 'the engine runs');
    await waitFor(async () => (await xWindow())?.viewable && (await tray.shown()), 'the window and the tray icon');

    // From now on a status request would wait for its deadline, 50 seconds away, holding the engine.
    writeFileSync(deaf, '');
    await run.session.execute(
      "window.__VORLANE__.invoke('runtime_action', { botId: 'legacy', action: 'status' }); done(true)",
    );
    await waitFor(() => readFileSync(deaf, 'utf8').includes('"status"'), 'the request reaching the engine');
    // The driver may lose its session as the program ends: not awaited.
    run.session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
    await waitFor(async () => !(await xWindow())?.viewable, 'the window gone');
    await waitFor(async () => !(await tray.shown()), 'the tray icon gone');
    // The program waits on no engine: the request under way fails, its answer reaches no page, and the
    // engine, which still answers nothing, ends with the program.
    const ended = await within(run.app.ended, "the program's end");
    assert.equal(ended.code, 0, ended.stderr);
    assert.equal(processNaming(engineScript), null, 'the engine ended with the program');

    // A launch afterwards is the program of its own, with its window.
    rmSync(deaf);
    const second = start([], folders.env, binary);
    await waitFor(async () => (await xWindow())?.viewable, "the second launch's window");
    second.child.kill('SIGTERM');
    assert.equal((await within(second.ended, "the second launch's end")).code, 0);
    await second.stop();
  });
});

test('a call answered after a long silence of the page reaches it, as the calls after it', async () => {
  // WebKit lets its script context go after ten idle seconds and makes a new one when it next needs
  // one: a call still waiting then is answered, and so is the next call.
  const folders = freshFolders();
  const { binary } = treeWithAFakeEngine(folders.root, { unknownReplyDelayMs: 15000 });
  await inProgram(folders, { binary }, async (run) => {
    const status = await run.session.invoke('runtime_action', { botId: 'legacy', action: 'status' });
    assert.equal(status.ok, true, JSON.stringify(status));
    const listWorkflows = { botId: 'legacy', payload: { action: 'listWorkflows', guildId: '300000000000000001' } };
    const late = await run.session.invoke('engine_request', listWorkflows);
    assert.equal(late.ok, true, JSON.stringify(late));
    assert.match(late.value.received, /"listWorkflows"/);
    const next = await run.session.invoke('load_preferences', { botId: 'legacy' });
    assert.equal(next.ok, true, JSON.stringify(next));
    assert.equal(run.app.child.exitCode, null, 'the program still runs');
  });
});

test('an editor reply as long as an engine may write reaches the page whole', async () => {
  const folders = freshFolders();
  // The longest reply line, line feed included, less the object around the result.
  const resultBytes = ENGINE_REPLY_MAX_BYTES - '{"ok":true,"result":""}\n'.length;
  const { binary } = treeWithAFakeEngine(folders.root, { resultBytes });
  await inProgram(folders, { binary }, async (run) => {
    const status = await run.session.invoke('runtime_action', { botId: 'legacy', action: 'status' });
    assert.equal(status.ok, true, JSON.stringify(status));
    const received = await run.session.execute(`
      window.__VORLANE__
        .invoke('engine_request', { botId: 'legacy', payload: { action: 'listWorkflows', guildId: '300000000000000001' } })
        .then((reply) => done(reply.result.length), (error) => done(String(error)))`);
    assert.equal(received, resultBytes);
  });
});
