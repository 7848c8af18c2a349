// Cold start of the program to the page's first paint, and the resident memory of the native process
// once idle, over several runs, each with fresh folders. Run it in a display and session bus of its
// own:  tests/support/isolated-session.sh --display node bench/shell/startup.mjs build/vorlane [runs]
import { readFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { freshFolders, launch } from "../../tests/shell/support/desktop.mjs";

const runs = Number(process.argv[3] ?? 5);
const idleSettleMs = 5000;

// Resident memory in MiB: all of it, the part that only this process uses (its heap and stacks), and
// its proportional share once the pages of shared libraries are split among the processes using them.
function memoryMiB(pid) {
  const field = (file, name) => Number(readFileSync(`/proc/${pid}/${file}`, "utf8").match(new RegExp(`${name}:\\s+(\\d+) kB`))[1]) / 1024;
  return { rss: field("status", "VmRSS"), anonymous: field("status", "RssAnon"), pss: field("smaps_rollup", "Pss") };
}

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(1)}, min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}`;
}

const firstPaints = [];
const memory = { rss: [], anonymous: [], pss: [] };
for (let run = 0; run < runs; run++) {
  const folders = freshFolders();
  const startedAt = Date.now();
  const program = await launch(folders.env);
  // When the page first painted content, on the wall clock that this script also reads.
  const paintedAt = await program.session.execute(`
    const read = () => {
      const paint = performance.getEntriesByName("first-contentful-paint")[0];
      if (paint) done(Date.now() - (performance.now() - paint.startTime)); else requestAnimationFrame(read);
    };
    read();`);
  firstPaints.push(paintedAt - startedAt);
  await sleep(idleSettleMs);
  for (const [kind, value] of Object.entries(memoryMiB(program.app.child.pid))) memory[kind].push(value);
  await program.session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
  await program.app.ended;
  await program.close();
  folders.remove();
}

console.log(`cold start to first paint (ms), ${runs} runs: ${summary(firstPaints)}`);
for (const [kind, values] of Object.entries(memory)) {
  console.log(`native process once idle, ${kind} (MiB), ${runs} runs: ${summary(values)}`);
}
