// The program against its floor, started in turn with warm caches and fresh folders: a minimal GTK
// window with one WebKitGTK view showing the same built interface, once with WebKit's defaults and once
// never composited. For each start: the page's first contentful paint after the process was started,
// then, once idle, the processor time of the whole process tree over 10 s and the proportional (PSS)
// and private memory of each process and of the tree. Prints medians and the program's ratios to each
// floor. Run it in a display and session bus of its own (the bench_shell target does):
//   tests/support/isolated-session.sh --display env VORLANE_PROGRAM=build/vorlane \
//     node bench/shell/startup.mjs build/bench_minimal_shell web/dist [rounds, at least 7]
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import net from 'node:net';
import { loadavg } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { attach, freshFolders, program as programPath, start, within } from '../../tests/shell/support/desktop.mjs';

const [minimalShellPath, webDist] = process.argv.slice(2, 4);
const rounds = Math.max(7, Number(process.argv[4] ?? 7));
const settleMs = 5000;
const idleWindowMs = 10000;
const ticksPerSecond = 100;

// --- the process tree ------------------------------------------------------------------------------

function childrenOf(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((task) =>
      readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number),
    );
  } catch {
    return [];
  }
}

function treeOf(pid) {
  return [pid, ...childrenOf(pid).flatMap(treeOf)];
}

// The role of a process in the tree, from the name of its executable.
function roleOf(pid, rootPid) {
  const name = path.basename(readlinkSync(`/proc/${pid}/exe`));
  if (name === 'WebKitWebProcess') return 'web';
  if (name === 'WebKitNetworkProcess') return 'network';
  if (name === 'node') return 'engine';
  if (pid === rootPid) return 'native';
  return name;
}

// Proportional memory (the process's own pages plus its share of the pages it shares) and private
// memory (its own pages only), in MiB. The proportional figure falls as other programs on the machine
// map the same libraries; the private one does not depend on them.
function memoryMiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))[1]) / 1024;
  return { pss: field('Pss'), private: field('Private_Clean') + field('Private_Dirty') };
}

// User and system processor time of each process of the tree, in clock ticks, by pid.
function processorTicks(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks.set(pid, Number(fields[11]) + Number(fields[12]));
    } catch {
      // ended meanwhile
    }
  }
  return ticks;
}

// When a process started, in milliseconds since the machine booted (10 ms steps).
function startedAtMs(pid) {
  return (Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[19]) * 1000) / ticksPerSecond;
}

// How long after the program started its first engine was launched, or null without one.
function engineLaunchMs(rootPid) {
  const engine = treeOf(rootPid).find((pid) => roleOf(pid, rootPid) === 'engine');
  return engine === undefined ? null : startedAtMs(engine) - startedAtMs(rootPid);
}

// Share of one core that the tree used over `ms` milliseconds, in %.
async function idleProcessor(rootPid, ms) {
  const before = processorTicks(treeOf(rootPid));
  const startedAt = performance.now();
  await sleep(ms);
  const after = processorTicks(treeOf(rootPid));
  const elapsed = (performance.now() - startedAt) / 1000;
  let used = 0;
  for (const [pid, ticks] of after) used += ticks - (before.get(pid) ?? 0);
  return (100 * used) / ticksPerSecond / elapsed;
}

// Memory by role and for the whole tree, keyed "<role> <kind>", kind being pss or private.
function memoryByRole(rootPid) {
  const memory = {};
  const add = (key, value) => (memory[key] = (memory[key] ?? 0) + value);
  for (const pid of treeOf(rootPid)) {
    try {
      const role = roleOf(pid, rootPid);
      for (const [kind, value] of Object.entries(memoryMiB(pid))) {
        add(`${role} ${kind}`, value);
        add(`tree ${kind}`, value);
      }
    } catch {
      // ended meanwhile
    }
  }
  return memory;
}

// --- one start of each contender -------------------------------------------------------------------

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const quitThroughPage = (run) =>
  run.session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
const terminate = (run) => run.child.kill('SIGTERM');

// The program, and the minimal shell with WebKit's defaults and with compositing off (which the program
// chooses where only software rendering exists).
const contenders = {
  program: { binary: programPath, args: ['--automation'], ready: '!!window.__VORLANE__', end: quitThroughPage },
  floor: { binary: minimalShellPath, args: [webDist], ready: 'true', end: terminate },
  'floor, never composited': { binary: minimalShellPath, args: [webDist, 'never'], ready: 'true', end: terminate },
};

// One start with fresh data, state and cache folders, as on a first start (the files it reads are in
// the page cache all the same).
async function measure(contender) {
  const folders = freshFolders();
  const inspectorPort = await freePort();
  const startedAt = Date.now();
  const app = start(
    contender.args,
    { ...folders.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
    contender.binary,
  );
  const { child } = app;
  const driver = await attach(inspectorPort, { binary: contender.binary, ready: contender.ready });
  // When the page first painted content, on the wall clock that this script also reads.
  const paintedAt = await driver.session.execute(`
    const read = () => {
      const paint = performance.getEntriesByName("first-contentful-paint")[0];
      if (paint) done(Date.now() - (performance.now() - paint.startTime)); else requestAnimationFrame(read);
    };
    read();`);
  await sleep(settleMs);
  const engineLaunch = engineLaunchMs(child.pid);
  const processor = await idleProcessor(child.pid, idleWindowMs);
  const memory = memoryByRole(child.pid);
  await contender.end({ session: driver.session, child });
  await within(app.ended, 'the end of the measured program', 30000).catch(() => {});
  // Its WebKit processes write into its folders as they end.
  await app.stop();
  await driver.close();
  folders.remove();
  const firstPaint = paintedAt - startedAt;
  return { firstPaint, engineAfterPaint: engineLaunch === null ? null : engineLaunch - firstPaint, processor, memory };
}

// --- rounds and report -----------------------------------------------------------------------------

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const names = Object.keys(contenders);
const loadBefore = loadavg();
// One start of each to warm the caches, not counted.
for (const name of names) await measure(contenders[name]);

// Each round starts every contender once, in an order that rotates from round to round.
const results = Object.fromEntries(names.map((name) => [name, []]));
for (let round = 0; round < rounds; round++) {
  for (let turn = 0; turn < names.length; turn++) {
    const name = names[(round + turn) % names.length];
    results[name].push(await measure(contenders[name]));
  }
}
const loadAfter = loadavg();

const medians = {};
for (const [name, runs] of Object.entries(results)) {
  const keys = [...new Set(runs.flatMap((run) => Object.keys(run.memory)))];
  medians[name] = {
    firstPaint: median(runs.map((run) => run.firstPaint)),
    engineAfterPaint: median(runs.map((run) => run.engineAfterPaint ?? Number.NaN)),
    processor: median(runs.map((run) => run.processor)),
    memory: Object.fromEntries(keys.map((key) => [key, median(runs.map((run) => run.memory[key] ?? 0))])),
  };
}

// One line per measure: each contender's median, then the program's ratio to each floor.
function report(title, valueOf, digits) {
  const values = names.map((name) => valueOf(medians[name]));
  const shown = names.map((name, i) => `${name} ${values[i].toFixed(digits)}`);
  const ratios = names
    .slice(1)
    .map((name, i) => `/ ${name} ${values[i + 1] > 0 ? (values[0] / values[i + 1]).toFixed(2) : 'n/a'}`);
  console.log(`${title}: ${shown.join(', ')}; program ${ratios.join(', ')}`);
}

console.log(
  `${rounds} rounds, each contender started once per round in rotating order, after one warm-up start of each; medians`,
);
console.log(
  `load average (1, 5, 15 min) before ${loadBefore.map((v) => v.toFixed(1)).join(' ')}, after ${loadAfter.map((v) => v.toFixed(1)).join(' ')}`,
);
report('first contentful paint after the start (ms)', (m) => m.firstPaint, 0);
console.log(
  `first engine launched after the first contentful paint (ms, 10 ms steps; negative: before it): program ${medians.program.engineAfterPaint.toFixed(0)}, every start ${results.program.map((run) => run.engineAfterPaint?.toFixed(0)).join(' ')}`,
);
report(
  `processor, whole tree, ${idleWindowMs / 1000} s from ${settleMs / 1000} s after the paint (% of one core)`,
  (m) => m.processor,
  1,
);
const keys = [...new Set(names.flatMap((name) => Object.keys(medians[name].memory)))];
const ordered = [...keys.filter((key) => !key.startsWith('tree')).sort(), 'tree pss', 'tree private'];
for (const key of ordered) report(`memory once idle, ${key} (MiB)`, (m) => m.memory[key] ?? 0, 1);
const rounded = (key, value) => (typeof value === 'number' ? Math.round(value * 10) / 10 : value);
console.log(`every start: ${JSON.stringify(results, rounded)}`);
