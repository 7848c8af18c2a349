// Preview and history benchmark, in Chromium:
// - the preview's page time to run a 500-block command to its end, step-free, its 120 ms pacing taken
//   out: the main thread's busy time (Chrome's TaskDuration) of the run itself, the preview's session
//   and adapter on the model, in a blank page (target: under 50 ms), what its 500 pacing timers alone
//   cost there, and the run's own work when its waits are made microtasks;
// - the panel in the built interface while a user watches a run at its real pace: the page time per
//   block of a 50-block command, drawing included (graph, step list, transcript), and of a command whose
//   50 variables each hold 4000 characters (the variables are shown at every step);
// - a command that doubles a variable's text at each block: the time from "Exécuter l’aperçu" to the
//   end of its run, at the panel's real pace, and the page time it takes;
// - the history dialog's time from "Historique" to a page of 20 versions on screen.
// The interface runs on the built files behind the scripted page bridge.
// Run from web/: npm run bench   (after run.mjs and editor.mjs)
import { build } from 'esbuild';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { CHROMIUM_ARGS, CHROMIUM_EXECUTABLE } from '../../web/scripts/chromium.mjs';
import { DIST, serveDist } from '../../web/scripts/serve-dist.mjs';
import { installScriptedBridge } from '../../web/test/support/scripted-bridge.ts';
import { installScriptedEngine } from '../../web/test/support/scripted-engine.ts';
import { document500, doublingDocument, longVariablesDocument } from '../support/documents.mjs';

const { chromium } = createRequire(join(DIST, '..', 'package.json'))('playwright-core');
const RUNS = Number(process.env.RUNS ?? 7);
const GUILD = '300000000000000001';
const COMMAND = '6f0c2f4e-8d1b-4a57-9e33-0b5a1c7d2e90';
const WATCHED_BLOCKS = 50;

/**
 * The shared 500-block command, its running total set first so that every calculation has a number;
 * or its first `blocks` blocks.
 */
function command(blocks = 500) {
  const document = document500();
  document.nodes[1] = { ...document.nodes[1], kind: 'setVariable', data: { key: 'total', value: '0' } };
  document.nodes = document.nodes.slice(0, blocks);
  document.edges = document.edges.slice(0, blocks - 1);
  return document;
}

/** The preview's session bundled for a plain page, as `window.Preview`. */
async function sessionBundle() {
  const result = await build({
    entryPoints: [new URL('../../web/src/editor/preview/PreviewSession.ts', import.meta.url).pathname],
    bundle: true,
    format: 'iife',
    globalName: 'Preview',
    platform: 'browser',
    write: false,
    logLevel: 'error',
  });
  return result.outputFiles[0].text;
}

/** The busy time of 500 chained zero-delay timers: what the pacing costs a blank page by itself. */
async function pacingAlone(page, cdp) {
  const before = await busySeconds(cdp);
  await page.evaluate(async () => {
    for (let index = 0; index < 500; index += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });
  return ((await busySeconds(cdp)) - before) * 1000;
}

/** The run's own work: its wall time in the page when its zero-delay pacing waits become microtasks. */
function unpacedRun(page, document) {
  return page.evaluate(async (document) => {
    const timer = window.setTimeout;
    window.setTimeout = (callback, delay, ...rest) =>
      delay === 0 ? (queueMicrotask(() => callback(...rest)), 0) : timer(callback, delay, ...rest);
    try {
      const session = new window.Preview.PreviewSession(document, undefined, { paceMs: 0 });
      const started = performance.now();
      await session.run(document);
      return performance.now() - started;
    } finally {
      window.setTimeout = timer;
    }
  }, document);
}

/**
 * Runs of the session alone in a blank page: the busy time of each, of its pacing alone, and the run's
 * own work without its pacing, in ms.
 */
async function sessionRuns(browser) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addScriptTag({ content: await sessionBundle() });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const times = [];
  const pacing = [];
  const unpaced = [];
  for (let index = 0; index <= RUNS; index += 1) {
    if (index > 0) pacing.push(await pacingAlone(page, cdp));
    if (index > 0) unpaced.push(await unpacedRun(page, command()));
    const before = await busySeconds(cdp);
    const end = await page.evaluate(async (document) => {
      const session = new window.Preview.PreviewSession(document, undefined, { paceMs: 0 });
      await session.run(document);
      return session.getState().visited.at(-1) ?? session.getState().error;
    }, command());
    if (end !== 'Terminé · 500 blocs') throw new Error(`unexpected end of run: ${end}`);
    if (index > 0) times.push(((await busySeconds(cdp)) - before) * 1000);
  }
  await context.close();
  return { times, pacing, unpaced };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function openEditor(browser, url, document = command()) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
  const page = await context.newPage();
  await page.addInitScript(installScriptedBridge, {
    status: { status: 'connected', guilds: [{ id: GUILD, name: 'Serveur de test', memberCount: 3 }] },
  });
  const versions = Array.from({ length: 45 }, (_, index) => ({ ...document, description: `Version ${index + 1}` }));
  await page.addInitScript(installScriptedEngine, {
    guildData: { channels: [{ id: '300000000000000010', name: 'general' }], roles: [] },
    workflows: [{ id: COMMAND, versions }],
  });
  await page.goto(`${url}/commands`);
  await page.getByRole('button', { name: 'Ouvrir l’éditeur' }).click();
  await page.locator('.workflow-vorlane').waitFor();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  return { page, cdp, close: () => context.close() };
}

async function busySeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((metric) => metric.name === 'TaskDuration').value;
}

/** One run of the preview watched at its real pace: the main thread's busy time per block, in ms. */
async function watchedRun(page, cdp, blocks = WATCHED_BLOCKS) {
  const before = await busySeconds(cdp);
  await page.getByRole('button', { name: 'Exécuter l’aperçu' }).click();
  await page.locator('.preview-visited').waitFor({ timeout: 120000 });
  const busy = ((await busySeconds(cdp)) - before) * 1000;
  const end = await page.locator('.preview-visited').textContent();
  if (!end.endsWith(`Terminé · ${blocks} blocs`)) throw new Error(`unexpected end of run: ${end.slice(-80)}`);
  return busy / blocks;
}

/** A run of the doubling command to its end, failed or not: its wall time and page time, in ms. */
async function doublingRun(page, cdp) {
  const before = await busySeconds(cdp);
  const started = Date.now();
  await page.getByRole('button', { name: 'Exécuter l’aperçu' }).click();
  await page.locator('.preview-transcript [role=alert], .preview-visited').first().waitFor({ timeout: 300000 });
  return { wall: Date.now() - started, busy: ((await busySeconds(cdp)) - before) * 1000 };
}

/** Milliseconds from the click on "Historique" to 20 versions on screen, measured in the page. */
function historyShown(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const opener = [...document.querySelectorAll('button')].find((button) => button.textContent === 'Historique');
        const started = performance.now();
        const done = () => {
          if (document.querySelectorAll('.history-versions article').length !== 20) return false;
          observer.disconnect();
          resolve(performance.now() - started);
          return true;
        };
        const observer = new MutationObserver(done);
        observer.observe(document.body, { childList: true, subtree: true });
        opener.click();
        done();
      }),
  );
}

const server = await serveDist();
const browser = await chromium.launch({ executablePath: CHROMIUM_EXECUTABLE, headless: true, args: CHROMIUM_ARGS });

const { times, pacing, unpaced } = await sessionRuns(browser);
const alone = median(times);
console.log(
  `preview run, 500-block command to its end step-free, median of ${RUNS}: ${alone.toFixed(1)} ms of page time ` +
    `(target < 50 ms) ${alone < 50 ? 'OK' : 'OVER'}; its 500 pacing timers alone take ${median(pacing).toFixed(1)} ms, ` +
    `the run without them ${median(unpaced).toFixed(1)} ms`,
);

const watched = await openEditor(browser, server.url, command(WATCHED_BLOCKS));
await watched.page.getByRole('button', { name: 'Visualiser' }).click();
await watchedRun(watched.page, watched.cdp);
const perBlock = [];
for (let index = 0; index < Math.min(RUNS, 3); index += 1) perBlock.push(await watchedRun(watched.page, watched.cdp));
await watched.close();
console.log(
  `preview panel, a ${WATCHED_BLOCKS}-block command watched at its real pace: ${median(perBlock).toFixed(1)} ms of page time ` +
    `a block, drawing included (median of ${perBlock.length} runs; each block waits 120 ms)`,
);

const LONG_VARIABLES = 50;
const long = await openEditor(browser, server.url, longVariablesDocument(LONG_VARIABLES));
await long.page.getByRole('button', { name: 'Visualiser' }).click();
const longBlocks = LONG_VARIABLES + 3;
const longPerBlock = [await watchedRun(long.page, long.cdp, longBlocks)];
await long.close();
console.log(
  `preview panel, a command of ${LONG_VARIABLES} variables of 4000 characters watched at its real pace: ` +
    `${longPerBlock[0].toFixed(1)} ms of page time a block, drawing included (each block waits 120 ms)`,
);

const doubling = await openEditor(browser, server.url, doublingDocument());
await doubling.page.getByRole('button', { name: 'Visualiser' }).click();
const doubled = await doublingRun(doubling.page, doubling.cdp);
await doubling.close();
console.log(
  `preview panel, a command doubling a text at each of 22 blocks: its run ends after ${doubled.wall} ms ` +
    `(${doubled.busy.toFixed(0)} ms of page time)`,
);

const firstShows = [];
const reopenings = [];
for (let index = 0; index < RUNS; index += 1) {
  const fresh = await openEditor(browser, server.url);
  firstShows.push(await historyShown(fresh.page));
  await fresh.page.getByRole('button', { name: 'Fermer l’historique' }).click();
  reopenings.push(await historyShown(fresh.page));
  await fresh.close();
}
console.log(
  `history dialog, a page of 20 versions, median of ${RUNS}: ${median(firstShows).toFixed(1)} ms on first opening, ` +
    `${median(reopenings).toFixed(1)} ms when opened again`,
);

await browser.close();
await server.close();
