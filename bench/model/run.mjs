// Times validateWorkflow and a full run of a 500-block command.
// Run with `npm run bench -w model`.
import { build } from 'esbuild';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { document500 } from '../support/documents.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));
const outdir = mkdtempSync(join(tmpdir(), 'vorlane-model-bench-'));
const outfile = join(outdir, 'model.mjs');
await build({
  entryPoints: [join(root, 'model/src/index.ts')],
  bundle: true,
  platform: 'node',
  format: 'esm',
  outfile,
  logLevel: 'error',
});
const model = await import(pathToFileURL(outfile).href);
rmSync(outdir, { recursive: true, force: true });

function adapterFor() {
  const variables = { total: '0' };
  const values = new Map();
  const key = (storage, scope, name) => model.storageKey(storage, scope, name);
  const store = {
    get: (storage, scope, name) => values.get(key(storage, scope, name)),
    set: (storage, scope, name, value) => void values.set(key(storage, scope, name), value),
    delete: (storage, scope, name) => void values.delete(key(storage, scope, name)),
  };
  const render = (text) => model.renderTemplate(text, { username: 'Visiteur' }, variables);
  const posted = [];
  return {
    assertAllowed() {},
    trace() {},
    message: (text) => void posted.push(render(text)),
    embed() {},
    condition: () => true,
    role() {},
    action(node) {
      if (node.kind === 'log') return void posted.push(render(node.data.text));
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
  console.log(
    `${label}: median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${at(1)} ms (${iterations} runs; target < 5 ms)`,
  );
}

const document = document500();
await measure('validateWorkflow, 500 blocks', 500, () => model.validateWorkflow(document));
const result = await model.runWorkflow(document, adapterFor());
if (result.steps !== 500) throw new Error(`expected 500 steps, got ${result.steps}`);
await measure('runWorkflow, 500 blocks', 500, () => model.runWorkflow(document, adapterFor()));
