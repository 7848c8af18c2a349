// Times validateWorkflow and a full run of a 500-block command.
// Run with `npm run bench -w model`.
import { build } from "esbuild";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = fileURLToPath(new URL("../../", import.meta.url));
const outdir = mkdtempSync(join(tmpdir(), "vorlane-model-bench-"));
const outfile = join(outdir, "model.mjs");
await build({
  entryPoints: [join(root, "model/src/index.ts")],
  bundle: true,
  platform: "node",
  format: "esm",
  outfile,
  logLevel: "error",
});
const model = await import(pathToFileURL(outfile).href);
rmSync(outdir, { recursive: true, force: true });

/** A command of 500 blocks mixing the kinds a run handles locally and on the adapter. */
function document500() {
  const kinds = [
    () => ({ kind: "message", data: { text: "Bonjour {username} ({var:total})" } }),
    () => ({ kind: "setVariable", data: { key: "nom", value: "{username}" } }),
    () => ({ kind: "math", data: { left: "{var:total}", calculation: "add", right: "1", result: "total" } }),
    () => ({ kind: "database", data: { key: "argent", scope: "member", operation: "add", value: "2", result: "solde" } }),
    () => ({ kind: "log", data: { text: "Étape {var:total}" } }),
  ];
  const nodes = [
    {
      id: "trigger",
      kind: "slash",
      position: { x: 0, y: 0 },
      data: { allowedRoles: [], allowedChannels: [], permissions: "0", cooldown: 0, ephemeral: true },
    },
  ];
  const edges = [];
  for (let index = 1; index < 500; index += 1) {
    nodes.push({ id: `b${index}`, position: { x: (index % 100) * 300, y: Math.floor(index / 100) * 120 }, ...kinds[index % kinds.length]() });
    edges.push({ id: `e${index}`, source: nodes[index - 1].id, target: `b${index}`, branch: "next" });
  }
  return { schemaVersion: 1, name: "grande", description: "Commande de 500 blocs", nodes, edges };
}

function adapterFor() {
  const variables = { total: "0" };
  const values = new Map();
  const key = (storage, scope, name) => model.storageKey(storage, scope, name);
  const store = {
    get: (storage, scope, name) => values.get(key(storage, scope, name)),
    set: (storage, scope, name, value) => void values.set(key(storage, scope, name), value),
    delete: (storage, scope, name) => void values.delete(key(storage, scope, name)),
  };
  const render = (text) => model.renderTemplate(text, { username: "Visiteur" }, variables);
  const posted = [];
  return {
    assertAllowed() {},
    trace() {},
    message: (text) => void posted.push(render(text)),
    embed() {},
    condition: () => true,
    role() {},
    action(node) {
      if (node.kind === "log") return void posted.push(render(node.data.text));
      return model.runLocalBlock(node, { variables, render, store })?.branch;
    },
  };
}

async function measure(label, iterations, task) {
  for (let index = 0; index < 50; index += 1) await task();
  const times = [];
  for (let index = 0; index < iterations; index += 1) {
    const start = process.hrtime.bigint();
    await task();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(3);
  console.log(`${label}: median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${at(1)} ms (${iterations} runs; target < 5 ms)`);
}

const document = document500();
await measure("validateWorkflow, 500 blocks", 500, () => model.validateWorkflow(document));
const result = await model.runWorkflow(document, adapterFor());
if (result.steps !== 500) throw new Error(`expected 500 steps, got ${result.steps}`);
await measure("runWorkflow, 500 blocks", 500, () => model.runWorkflow(document, adapterFor()));
