// Files that the page hands to the real program (an export is one): each lands in the download folder
// under a name that the file system takes, none replaces another, each outcome is told to the page, and
// no export, whatever its name or the state of the folder, stops the program from answering.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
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
  done(true);`;

// The editor's export button.
const EXPORT_BUTTON =
  "[...document.querySelectorAll('button')].find((element) => element.textContent.trim() === 'Exporter')";

// Clicks the editor's export button `count` times, 5 milliseconds apart.
const CLICK_EXPORT = `${RECORD_OUTCOMES}
  const [count] = args;
  const button = ${EXPORT_BUTTON};
  for (let index = 0; index < count; index += 1) setTimeout(() => button.click(), index * 5);
  done(true);`;

/**
 * Registers on the enclosing suite a program run whose download folder is `downloadsIn(root)`, root
 * being the run's own folder; the object returned exports files through the page and checks that the
 * program still answers.
 */
function exportingProgram(downloadsIn) {
  const folders = freshFolders();
  const run = { folders, downloads: downloadsIn(folders.root) };

  before(async () => {
    mkdirSync(folders.env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(path.join(folders.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${run.downloads}"\n`);
    run.program = await launch(folders.env);
  });

  after(async () => {
    const exit = await quitThroughPage(run.program, () => folders.remove());
    assert.equal(exit.code, 0, 'the program quits cleanly');
  });

  /** Runs the page script `script` with `args`; resolves with the `count` outcomes told since, in order. */
  run.exportThrough = async (script, args, count) => {
    const { session } = run.program;
    const told = await within(session.execute('done(window.__outcomes?.length ?? 0)'), 'the page', EXPORT_MS);
    await within(session.execute(script, args), 'the page starting the exports', EXPORT_MS);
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
    for (const file of files) outcomes.push(...(await run.exportThrough(HAND_OVER, file, 1)));
    return outcomes;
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
    const { session } = run.program;
    await clickElement(session, "nav a[href='/commands']");
    await clickElement(session, "//button[normalize-space()='Créer une commande']");
    await waitFor(() => session.execute(`done(${EXPORT_BUTTON} !== undefined)`), 'the editor');
    const outcomes = await run.exportThrough(CLICK_EXPORT, [8], 8);
    const paths = outcomes.map((outcome) => outcome.path);
    assert.equal(new Set(paths).size, 8, `eight different files told: ${JSON.stringify(outcomes)}`);
    assert.deepEqual(readdirSync(run.downloads).sort(), paths.map((written) => path.basename(written)).sort());
    for (const written of paths) assert.equal(JSON.parse(readFileSync(written, 'utf8')).schemaVersion, 1);
    const notice = `Export enregistré dans ${paths.at(-1)}.`;
    await waitFor(
      async () => (await session.execute("done(document.querySelector('.toast span')?.textContent)")) === notice,
      notice,
    );
    await run.expectAnswering();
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
