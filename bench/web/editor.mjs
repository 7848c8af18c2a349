// Workflow editor benchmark: the editor chunk as the program embeds it (brotli at the highest quality),
// the time from "Créer une commande" to the canvas drawn, the import of commands of 600, 1,000 and about
// 2,000 blocks (the most that the import's 262,144 bytes hold), and the frame time while a block is
// dragged on a 500-block command, in Chromium.
// Run from web/: npm run bench   (targets: chunk under 120 KB; canvas under 300 ms; a command the import
// accepts opened, drawn and answering within 1 s; 60 frames per second)
import { readdir, readFile, writeFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { createRequire } from 'node:module';
import { CHROMIUM_ARGS, CHROMIUM_EXECUTABLE } from '../../web/scripts/chromium.mjs';
import { DIST, serveDist } from '../../web/scripts/serve-dist.mjs';

const { chromium } = createRequire(join(DIST, '..', 'package.json'))('playwright-core');
const RUNS = Number(process.env.RUNS ?? 10);
const IMPORT_RUNS = Number(process.env.IMPORT_RUNS ?? 3);
const DRAG_BLOCKS = 500;
const IMPORTED_BLOCKS = [600, 1000, 2000];
const IMPORT_LIMIT_BYTES = 262144;

const brotliSize = (bytes) =>
  brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

/** The files fetched when the editor opens: every script and style sheet the first page does not load. */
async function editorChunk() {
  const html = await readFile(join(DIST, 'index.html'), 'utf8');
  const initial = new Set([...html.matchAll(/\/assets\/([^"]+)/g)].map((match) => match[1]));
  const rows = [];
  for (const name of await readdir(join(DIST, 'assets'))) {
    if (initial.has(name) || !/\.(js|css)$/.test(name)) continue;
    const bytes = await readFile(join(DIST, 'assets', name));
    rows.push({ name, plain: bytes.length, brotli: brotliSize(bytes) });
  }
  return rows;
}

const ID_SYMBOLS = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-';
/** The shortest block id for an index: one or two symbols. */
const shortId = (index) => (index >= 64 ? ID_SYMBOLS[Math.floor(index / 64)] : '') + ID_SYMBOLS[index % 64];

/**
 * A command of `count` blocks as small as a file can hold it: the trigger, then journal blocks one after
 * the other, laid out in rows of 40.
 */
function largeCommand(count) {
  const nodes = [
    {
      id: shortId(0),
      position: { x: 0, y: 0 },
      kind: 'slash',
      data: { allowedRoles: [], allowedChannels: [], permissions: '0', cooldown: 5, ephemeral: true },
    },
  ];
  const edges = [];
  for (let index = 1; index < count; index++) {
    nodes.push({
      id: shortId(index),
      position: { x: 250 * (index % 40), y: 100 * Math.floor(index / 40) },
      kind: 'log',
      data: { text: String(index % 10) },
    });
    edges.push({ id: shortId(index), source: shortId(index - 1), target: shortId(index), branch: 'next' });
  }
  return { schemaVersion: 1, name: 'grande', description: 'Grande commande', nodes, edges };
}

/** The file of a command of about `count` blocks: fewer when that many do not fit in the import's limit. */
function commandFile(count) {
  for (let blocks = count; ; blocks--) {
    const text = JSON.stringify(largeCommand(blocks));
    if (Buffer.byteLength(text) <= IMPORT_LIMIT_BYTES) return { blocks, text };
  }
}

async function openPage(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 850 } });
  const page = await context.newPage();
  await page.goto(`${url}/commands`);
  await page.locator('.app-shell').waitFor();
  return { context, page };
}

/** Milliseconds from the press on "Créer une commande" to the frame after every block is measured and shown. */
async function timeToCanvas(page) {
  await page.evaluate(() => {
    window.__canvasDrawn = new Promise((resolve) => {
      const button = [...document.querySelectorAll('button')].find(
        (b) => b.textContent?.trim() === 'Créer une commande',
      );
      button.addEventListener(
        'click',
        () => {
          const start = performance.now();
          const check = () => {
            const nodes = [...document.querySelectorAll('.react-flow__node')];
            const shown = nodes.length === 2 && nodes.every((node) => getComputedStyle(node).visibility === 'visible');
            if (shown) requestAnimationFrame(() => resolve(performance.now() - start));
            else requestAnimationFrame(check);
          };
          check();
        },
        { capture: true, once: true },
      );
    });
  });
  await page.getByRole('button', { name: 'Créer une commande' }).first().click();
  return page.evaluate(() => window.__canvasDrawn);
}

/**
 * Imports `file` into a new command. Answers the milliseconds from the file chosen to the confirmation
 * asked (reading and validating), from "Importer" pressed to the frame after the command is shown (its
 * block count, every block in view drawn, the editor enabled again), and the longest task meanwhile: the
 * longest time the window did not answer the user.
 */
async function importInto(page, file, blocks) {
  await page.getByRole('button', { name: 'Créer une commande' }).first().click();
  await page.locator('.react-flow__node').nth(1).waitFor();
  await page.evaluate(() => {
    window.__longest = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longest = Math.max(window.__longest, entry.duration);
    }).observe({ type: 'longtask' });
    const input = document.querySelector('.workflow-import input');
    input.addEventListener('change', () => (window.__chosen = performance.now()), { capture: true, once: true });
  });
  await page.locator('.workflow-import input').setInputFiles(file);
  const confirm = page.getByRole('alertdialog').getByRole('button', { name: 'Importer' });
  await confirm.waitFor();
  const asked = await page.evaluate(() => performance.now() - window.__chosen);
  await page.evaluate((count) => {
    const button = [...document.querySelectorAll('[role=alertdialog] button')].find(
      (candidate) => candidate.textContent?.trim() === 'Importer',
    );
    window.__drawn = new Promise((resolve) => {
      button.addEventListener(
        'click',
        () => {
          const start = performance.now();
          const check = () => {
            const shown =
              document.querySelector('.vorlane-limit')?.textContent?.includes(`${count} blocs`) &&
              !document.querySelector('fieldset:disabled') &&
              [...document.querySelectorAll('.react-flow__node')].every(
                (node) => getComputedStyle(node).visibility === 'visible',
              );
            if (shown) requestAnimationFrame(() => resolve(performance.now() - start));
            else requestAnimationFrame(check);
          };
          check();
        },
        { capture: true, once: true },
      );
    });
  }, blocks);
  await confirm.click();
  const drawn = await page.evaluate(() => window.__drawn);
  const longest = await page.evaluate(() => window.__longest);
  return { asked, drawn, longest };
}

/** Frame intervals (ms) while one block is dragged across the canvas, one pointer move per frame. */
async function dragFrames(page, file, blocks) {
  await importInto(page, file, blocks);
  const block = page.locator('.react-flow__node').first();
  const box = await block.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.evaluate(() => {
    window.__frames = [];
    const tick = (time) => {
      window.__frames.push(time);
      if (window.__frames.length < 100000) window.__frameHandle = requestAnimationFrame(tick);
    };
    window.__frameHandle = requestAnimationFrame(tick);
  });
  for (let step = 1; step <= 120; step++) {
    await page.mouse.move(x + step * 3, y + Math.sin(step / 10) * 40);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  }
  await page.mouse.up();
  const frames = await page.evaluate(() => {
    cancelAnimationFrame(window.__frameHandle);
    return window.__frames;
  });
  return frames.slice(1).map((time, index) => time - frames[index]);
}

const chunk = await editorChunk();
const total = chunk.reduce((sum, row) => sum + row.brotli, 0);
for (const row of chunk) console.log(`${row.name}: ${kb(row.plain)} plain, ${kb(row.brotli)} brotli`);
console.log(`editor chunk (brotli): ${kb(total)} (target < 120 KB) ${total < 120 * 1024 ? 'OK' : 'OVER'}`);

const server = await serveDist();
const browser = await chromium.launch({ executablePath: CHROMIUM_EXECUTABLE, headless: true, args: CHROMIUM_ARGS });
const cold = [];
const warm = [];
for (let run = 0; run < RUNS; run++) {
  const { context, page } = await openPage(browser, server.url);
  cold.push(await timeToCanvas(page));
  await page.getByRole('button', { name: 'Retour aux commandes' }).click();
  await page.getByRole('button', { name: 'Fermer sans enregistrer' }).click();
  await page.getByRole('button', { name: 'Créer une commande' }).first().waitFor();
  warm.push(await timeToCanvas(page));
  await context.close();
}
console.log(
  `"Créer une commande" to canvas drawn, median of ${RUNS}: first opening (chunk fetched) ${median(cold).toFixed(0)} ms, ` +
    `later openings ${median(warm).toFixed(0)} ms (target < 300 ms) ${median(cold) < 300 ? 'OK' : 'OVER'}`,
);

/** Frame intervals over three drags on a command of `blocks` blocks. */
async function dragOn(blocks, folder) {
  const file = join(folder, `blocs-${blocks}.json`);
  await writeFile(file, commandFile(blocks).text);
  const intervals = [];
  for (let run = 0; run < 3; run++) {
    const { context, page } = await openPage(browser, server.url);
    intervals.push(...(await dragFrames(page, file, blocks)));
    await context.close();
  }
  return intervals;
}

/** Median import figures over `IMPORT_RUNS` imports of a command of about `count` blocks. */
async function importOf(count, folder) {
  const { blocks, text } = commandFile(count);
  const file = join(folder, `import-${blocks}.json`);
  await writeFile(file, text);
  const runs = [];
  for (let run = 0; run < IMPORT_RUNS; run++) {
    const { context, page } = await openPage(browser, server.url);
    runs.push(await importInto(page, file, blocks));
    await context.close();
  }
  const figure = (key) => median(runs.map((run) => run[key]));
  return {
    blocks,
    bytes: Buffer.byteLength(text),
    asked: figure('asked'),
    drawn: figure('drawn'),
    longest: figure('longest'),
  };
}

const folder = await mkdtemp(join(tmpdir(), 'vorlane-bench-'));
const imports = [];
for (const count of IMPORTED_BLOCKS) imports.push(await importOf(count, folder));
const large = await dragOn(DRAG_BLOCKS, folder);
const small = await dragOn(2, folder);
await rm(folder, { recursive: true, force: true });
await browser.close();
await server.close();

for (const figures of imports) {
  const total = figures.asked + figures.drawn;
  console.log(
    `importing a ${figures.blocks}-block command (${kb(figures.bytes)}), median of ${IMPORT_RUNS}: ` +
      `read and validated in ${figures.asked.toFixed(0)} ms, drawn ${figures.drawn.toFixed(0)} ms after "Importer", ` +
      `longest unanswering task ${figures.longest.toFixed(0)} ms (target: open, draw and answer within 1 s) ` +
      `${total < 1000 && figures.longest < 1000 ? 'OK' : 'OVER'}`,
  );
}

const describe = (intervals) => {
  const late = intervals.filter((interval) => interval > (1000 / 60) * 1.5).length;
  return (
    `frame time median ${median(intervals).toFixed(1)} ms (${(1000 / median(intervals)).toFixed(0)} fps), ` +
    `p95 ${percentile(intervals, 0.95).toFixed(1)} ms, ${late} of ${intervals.length} frames late`
  );
};
console.log(
  `dragging a block on a ${DRAG_BLOCKS}-block command: ${describe(large)} (target 60 fps) ` +
    `${percentile(large, 0.95) <= (1000 / 60) * 1.2 ? 'OK' : 'OVER'}`,
);
console.log(`machine baseline: the same drag on a 2-block command: ${describe(small)}`);
