// Files that the page hands to the real program (an export is one): each lands in the download folder
// under a name that the file system takes, none replaces another, each outcome is told to the page, and
// no export, whatever its name or the state of the folder, stops the program from answering.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { clickElement, freshFolders, launch, quitThroughPage, waitFor, within } from './support/desktop.mjs';

// How long an export may take before the test calls the program stuck: far more than a loaded
// machine needs, far less than the driver's own limit.
const EXPORT_MS = 30000;

// Page scripts that start exports; each first records every outcome that the program tells the page.
const RECORD_OUTCOMES = `
  if (!window.__outcomes) {
    window.__outcomes = [];
    window.__VORLANE__.listen('download-finished', (outcome) => window.__outcomes.push(outcome));
  }`;

// Hands a file to the program as the interface's export does: a link to a blob named `name`, clicked,
// and the blob given up at once.
const HAND_OVER = `${RECORD_OUTCOMES}
  const [name, text] = args;
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
  done(url);`;

// The editor's export button.
const EXPORT_BUTTON =
  "[...document.querySelectorAll('button')].find((element) => element.textContent.trim() === 'Exporter')";

// Clicks the editor's export button `count` times, 5 milliseconds apart, the first after `delay`.
const CLICK_EXPORT = `${RECORD_OUTCOMES}
  const [count, delay = 0] = args;
  const button = ${EXPORT_BUTTON};
  for (let index = 0; index < count; index += 1) setTimeout(() => button.click(), delay + index * 5);
  done(true);`;

// Clicks the editor's export button `count` times, then leaves the editor, dropping its draft.
const EXPORT_AND_LEAVE = `${RECORD_OUTCOMES}
  const [count] = args;
  const button = ${EXPORT_BUTTON};
  for (let index = 0; index < count; index += 1) button.click();
  document.querySelector("button[aria-label='Retour aux commandes']").click();
  const drop = () => {
    const confirm = [...document.querySelectorAll('button')].find((element) => element.textContent.trim() === 'Fermer sans enregistrer');
    if (confirm) confirm.click();
    else setTimeout(drop, 5);
  };
  drop();
  done(true);`;

// How long the interface waits for the program's word on an export before telling it failed.
const EXPORT_WORD_LIMIT_MS = 30000;

// The hook preloaded into the program that stops it right after it makes a file in an armed folder.
const STOP_ON_NEW_FILE = process.env.VORLANE_STOP_ON_NEW_FILE;

/** Whether the process `pid` is stopped by a signal. */
function stopped(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).startsWith('T');
}

/**
 * Registers on the enclosing suite a program run whose download folder is `downloadsIn(root)`, root
 * being the run's own folder; the object returned exports files through the page and checks that the
 * program still answers.
 */
function exportingProgram(downloadsIn) {
  const folders = freshFolders();
  const run = { folders, downloads: downloadsIn(folders.root), stopArm: path.join(folders.root, 'stop-arm') };

  before(async () => {
    mkdirSync(folders.env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(path.join(folders.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${run.downloads}"\n`);
    run.program = await launch({ ...folders.env, LD_PRELOAD: STOP_ON_NEW_FILE, VORLANE_STOP_ARM: run.stopArm });
  });

  after(async () => {
    const exit = await quitThroughPage(run.program, () => folders.remove());
    assert.equal(exit.code, 0, 'the program quits cleanly');
  });

  /** Runs the page script `script` with `args`; resolves with the `count` outcomes told since, in order. */
  run.exportThrough = async (script, args, count) => {
    const told = await run.toldSoFar();
    await within(run.program.session.execute(script, args), 'the page starting the exports', EXPORT_MS);
    return run.outcomesSince(told, count);
  };

  run.toldSoFar = () =>
    within(run.program.session.execute('done(window.__outcomes?.length ?? 0)'), 'the page', EXPORT_MS);

  /** Resolves with the `count` outcomes told after the first `told`, in order. */
  run.outcomesSince = async (told, count) => {
    const { session } = run.program;
    let outcomes = [];
    await waitFor(
      async () => {
        outcomes = (await within(session.execute('done(window.__outcomes)'), 'the page', EXPORT_MS)).slice(told);
        return outcomes.length >= count;
      },
      `${count} export outcomes`,
      EXPORT_MS,
    ).catch((error) => assert.fail(`${error.message}; told: ${JSON.stringify(outcomes)}`));
    return outcomes;
  };

  /**
   * Hands `files` ([name, text] pairs) to the program one after the other, each once the last is told
   * (a page navigation that overtakes another cancels it); resolves with the outcomes told, in order.
   */
  run.exportFiles = async (files) => {
    const outcomes = [];
    for (const file of files) {
      const told = await run.toldSoFar();
      const source = await within(run.program.session.execute(HAND_OVER, file), 'the page', EXPORT_MS);
      const [{ source: toldSource, ...outcome }] = await run.outcomesSince(told, 1);
      assert.equal(toldSource, source, 'the outcome names the address handed over');
      outcomes.push(outcome);
    }
    return outcomes;
  };

  /**
   * Stops the program, as a main thread held up would, right after it makes the next file in the
   * download folder (it has taken up that download and not told its end), and lets it go on `ms`
   * milliseconds later; resolves then. The page goes on meanwhile.
   */
  run.stallOnFirstFile = async (ms) => {
    const { pid } = run.program.app.child;
    writeFileSync(run.stopArm, realpathSync(run.downloads));
    try {
      await waitFor(() => stopped(pid), 'the program stopped on a new file of the download folder', EXPORT_MS);
    } finally {
      rmSync(run.stopArm, { force: true });
    }
    await new Promise((resolve) => setTimeout(resolve, ms));
    process.kill(pid, 'SIGCONT');
  };

  /**
   * Runs the page script `script` with `args`, which starts exports, while the program stalls `ms`
   * milliseconds on the first file; resolves once the page has started them and the program goes on.
   * The driver's answer passes through the program, so it may come only once the program goes on.
   */
  run.exportStalled = (script, args, ms) =>
    Promise.all([
      run.stallOnFirstFile(ms),
      within(run.program.session.execute(script, args), 'the page starting the exports', ms + EXPORT_MS),
    ]);

  /** Opens the editor of a new command unless it is open. */
  run.openEditor = async () => {
    const { session } = run.program;
    if (await session.execute(`done(${EXPORT_BUTTON} !== undefined)`)) return;
    await clickElement(session, "nav a[href='/commands']");
    await clickElement(session, "//button[normalize-space()='Créer une commande']");
    await waitFor(() => session.execute(`done(${EXPORT_BUTTON} !== undefined)`), 'the editor');
  };

  /** Waits for the toast to tell `notice`. */
  run.expectToast = (notice) =>
    waitFor(
      async () =>
        (await run.program.session.execute("done(document.querySelector('.toast span')?.textContent)")) === notice,
      notice,
    );

  /** Checks that `outcomes` tell `count` different files, those of the folder, each a whole export. */
  run.expectExported = (outcomes, count) => {
    const paths = outcomes.map((outcome) => outcome.path);
    assert.equal(new Set(paths).size, count, `${count} different files told: ${JSON.stringify(outcomes)}`);
    assert.equal(new Set(outcomes.map((outcome) => outcome.source)).size, count, 'each from its own address');
    assert.deepEqual(readdirSync(run.downloads).sort(), paths.map((written) => path.basename(written)).sort());
    for (const written of paths) assert.equal(JSON.parse(readFileSync(written, 'utf8')).schemaVersion, 1);
    return paths;
  };

  run.expectAnswering = async () => {
    const answer = await within(
      run.program.session.invoke('load_preferences', { botId: 'legacy' }),
      'an answer to the page',
      EXPORT_MS,
    );
    assert.equal(answer.ok, true, 'the program still answers the page');
  };

  return run;
}

describe('exports written by the real program', () => {
  const run = exportingProgram((root) => path.join(root, 'downloads'));
  const outside = () => path.join(run.folders.root, 'outside');

  beforeEach(() => {
    for (const folder of [run.downloads, outside()]) {
      rmSync(folder, { recursive: true, force: true });
      mkdirSync(folder);
    }
  });

  test('a name longer than the file system takes is cut, its extension kept, and a second one numbered', async () => {
    const long = `${'a'.repeat(295)}.json`;
    const accented = `${'é'.repeat(200)}.json`;
    const outcomes = await run.exportFiles([
      [long, '1'],
      [long, '2'],
      [accented, '3'],
    ]);
    const written = [`${'a'.repeat(250)}.json`, `${'a'.repeat(246)} (1).json`, `${'é'.repeat(125)}.json`];
    assert.deepEqual(
      outcomes,
      written.map((name) => ({ path: path.join(run.downloads, name) })),
    );
    written.forEach((name, index) =>
      assert.equal(readFileSync(path.join(run.downloads, name), 'utf8'), String(index + 1)),
    );
    await run.expectAnswering();
  });

  test('eight exports of one command at once through the editor give eight files, each told', async () => {
    await run.openEditor();
    const paths = run.expectExported(await run.exportThrough(CLICK_EXPORT, [8], 8), 8);
    await run.expectToast(`Export enregistré dans ${paths.at(-1)}.`);
    await run.expectAnswering();
  });

  test('an export that the program tells after the wait is its own, and the exports after it all go', async () => {
    await run.openEditor();
    const told = await run.toldSoFar();
    await run.exportStalled(CLICK_EXPORT, [6], EXPORT_WORD_LIMIT_MS + 5000);
    const paths = run.expectExported(await run.outcomesSince(told, 6), 6);
    await run.expectToast(`Export enregistré dans ${paths.at(-1)}.`);
    await run.expectAnswering();
  });

  test('exports still queued when the editor is left are all written and told', async () => {
    await run.openEditor();
    const told = await run.toldSoFar();
    await run.exportStalled(EXPORT_AND_LEAVE, [3], 3000);
    const paths = run.expectExported(await run.outcomesSince(told, 3), 3);
    await run.expectToast(`Export enregistré dans ${paths.at(-1)}.`);
    assert.equal(await run.program.session.execute(`done(${EXPORT_BUTTON} === undefined)`), true, 'the editor left');
  });

  test('a download folder that cannot be used ends the export with a failure, and the program goes on', async () => {
    const states = [
      ['a link to itself', () => symlinkSync(path.basename(run.downloads), run.downloads)],
      ['missing', () => {}],
      ['a file', () => writeFileSync(run.downloads, '')],
    ];
    for (const [state, make] of states) {
      rmSync(run.downloads, { recursive: true, force: true });
      make();
      assert.deepEqual(await run.exportFiles([['commande.json', '{}']]), [{ failed: true }], state);
      await run.expectAnswering();
    }
  });

  test('a name taken by a link to another folder is left alone, the export numbered beside it', async () => {
    symlinkSync(path.join(outside(), 'commande.json'), path.join(run.downloads, 'commande.json'));
    assert.deepEqual(await run.exportFiles([['commande.json', '{}']]), [
      { path: path.join(run.downloads, 'commande (1).json') },
    ]);
    assert.deepEqual(readdirSync(outside()), [], 'nothing written through the link');
  });
});

describe('an export that cannot be written', () => {
  // A download folder deep enough that its path and a long name together pass what a path may hold:
  // the name is free in the folder, but the file cannot be opened under its whole path.
  const run = exportingProgram((root) => {
    let folder = root;
    while (folder.length < 3900) folder = path.join(folder, 'd'.repeat(100));
    return folder;
  });

  test('is told as a failure and leaves no file behind', async () => {
    mkdirSync(run.downloads, { recursive: true });
    assert.deepEqual(await run.exportFiles([[`${'a'.repeat(240)}.json`, '{}']]), [{ failed: true }]);
    assert.deepEqual(readdirSync(run.downloads), []);
    await run.expectAnswering();
  });
});
