// Interface benchmark: the initial download as the program embeds it (the page's script and style sheet,
// brotli-compressed at the highest quality) and the time to first render in Chromium, over several runs.
// Also every other chunk's size, and the time to render the data pages (pages.mjs).
// Run from web/: npm run bench   (targets: under 250 KB; first render under 300 ms)
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { CHROMIUM_ARGS, CHROMIUM_EXECUTABLE } from '../../web/scripts/chromium.mjs';
import { DIST, serveDist } from '../../web/scripts/serve-dist.mjs';
import { measurePages } from './pages.mjs';

const { chromium } = createRequire(join(DIST, '..', 'package.json'))('playwright-core');
const RUNS = Number(process.env.RUNS ?? 15);
function brotliSize(bytes) {
  return brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;
}

/** The chunks that the page fetches later, when it needs them. */
async function laterChunks(initial) {
  const names = (await readdir(join(DIST, 'assets'))).filter((name) => /\.(js|css)$/.test(name));
  const rows = [];
  for (const name of names.filter((name) => !initial.includes(`/assets/${name}`))) {
    const bytes = await readFile(join(DIST, 'assets', name));
    rows.push({ asset: `/assets/${name}`, plain: bytes.length, brotli: brotliSize(bytes) });
  }
  return rows;
}

async function initialDownload() {
  const html = await readFile(join(DIST, 'index.html'), 'utf8');
  const assets = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+\.(?:js|css))"/g)].map((match) => match[1]);
  const rows = [];
  for (const asset of assets) {
    const bytes = await readFile(join(DIST, asset));
    rows.push({ asset, plain: bytes.length, brotli: brotliSize(bytes) });
  }
  return rows;
}

/** Milliseconds from navigation start to the first element rendered into #root, and to first paint. */
async function firstRender(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 850 } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.querySelector('#root .app-shell')) {
        window.__firstRender = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(url);
  await page.waitForFunction(() => window.__firstRender !== undefined);
  await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
  const result = await page.evaluate(() => ({
    render: window.__firstRender,
    paint: performance.getEntriesByName('first-contentful-paint')[0].startTime,
  }));
  await context.close();
  return result;
}

async function serveOnePage(html) {
  const server = createServer((_, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(html);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** First contentful paint of a one-paragraph page: what this machine's browser needs for anything. */
async function baselinePaint(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
  const paint = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0].startTime);
  await context.close();
  return paint;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

const rows = await initialDownload();
const total = rows.reduce((sum, row) => sum + row.brotli, 0);
for (const row of rows) console.log(`${row.asset}: ${kb(row.plain)} plain, ${kb(row.brotli)} brotli`);
console.log(`initial download (brotli): ${kb(total)} (target < 250 KB) ${total < 250 * 1024 ? 'OK' : 'OVER'}`);
for (const row of await laterChunks(rows.map((row) => row.asset))) {
  console.log(`later chunk ${row.asset}: ${kb(row.plain)} plain, ${kb(row.brotli)} brotli`);
}

const server = await serveDist();
const baseline = await serveOnePage('<!doctype html><p>Vorlane</p>');
const browser = await chromium.launch({ executablePath: CHROMIUM_EXECUTABLE, headless: true, args: CHROMIUM_ARGS });
await firstRender(browser, server.url);
const runs = [];
const baselines = [];
for (let i = 0; i < RUNS; i++) {
  runs.push(await firstRender(browser, server.url));
  baselines.push(await baselinePaint(browser, baseline.url));
}
await measurePages(browser, server.url, Math.min(RUNS, 10));
await browser.close();
await server.close();
await baseline.close();

const render = median(runs.map((run) => run.render));
const paint = median(runs.map((run) => run.paint));
console.log(
  `first render, median of ${RUNS}: ${render.toFixed(0)} ms to the shell in #root, ` +
    `${paint.toFixed(0)} ms to first contentful paint (target < 300 ms) ${Math.max(render, paint) < 300 ? 'OK' : 'OVER'}`,
);
console.log(`machine baseline: a one-paragraph page paints in ${median(baselines).toFixed(0)} ms (median)`);
