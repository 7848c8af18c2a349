// Runs the real bundled engine as the program does: `node engine.cjs --restricted <data>/engine.db`,
// pipes on standard input and output, no NODE_ variable in its environment. The engines of one test
// file share a compile cache folder of their own, removed when the file's tests end.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const ENGINE_SCRIPT = fileURLToPath(new URL('../../dist/engine.cjs', import.meta.url));

let cacheFolder;
function testCacheFolder() {
  if (!cacheFolder) {
    cacheFolder = mkdtempSync(join(tmpdir(), 'vorlane-engine-cache-'));
    process.on('exit', () => rmSync(cacheFolder, { recursive: true, force: true }));
  }
  return cacheFolder;
}

export function temporaryFolder(t) {
  const folder = mkdtempSync(join(tmpdir(), 'vorlane-engine-'));
  t?.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

function engineEnvironment(extra) {
  const environment = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (!name.startsWith('NODE_') && name !== 'ELECTRON_RUN_AS_NODE') environment[name] = value;
  }
  return { ...environment, XDG_CACHE_HOME: testCacheFolder(), ...extra };
}

export class EngineProcess {
  lines = [];
  #readers = [];
  #unread = [];
  #buffer = '';

  /**
   * `runtime` and `script` name another Node.js and engine.cjs than these tests' own (a built tree);
   * `preload` a module that Node.js loads into the engine before it, to put a fault in its way.
   */
  constructor({
    dataFolder,
    environment = {},
    args,
    runtime = process.execPath,
    script = ENGINE_SCRIPT,
    preload,
  } = {}) {
    this.dataFolder = dataFolder;
    this.databasePath = join(dataFolder, 'engine.db');
    const loaded = preload ? ['--import', pathToFileURL(preload).href] : [];
    this.child = spawn(runtime, [...loaded, script, ...(args ?? ['--restricted', this.databasePath])], {
      stdio: ['pipe', 'pipe', process.env.ENGINE_STDERR ? 'inherit' : 'ignore'],
      env: engineEnvironment(environment),
    });
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => this.#take(chunk));
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
  }

  /** Only the new chunk is searched for line ends, so that a long reply is read in one pass. */
  #take(chunk) {
    let start = 0;
    let end;
    while ((end = chunk.indexOf('\n', start)) >= 0) {
      const line = this.#buffer + chunk.slice(start, end);
      this.#buffer = '';
      start = end + 1;
      this.lines.push(line);
      const reader = this.#readers.shift();
      if (reader) reader(line);
      else this.#unread.push(line);
    }
    this.#buffer += chunk.slice(start);
  }

  /** Lines written on the engine's input so far. */
  requestLines = 0;

  /** Writes raw text on the engine's input. */
  write(text) {
    this.requestLines += text.split('\n').length - 1;
    this.child.stdin.write(text);
  }

  nextLine() {
    if (this.#unread.length > 0) return Promise.resolve(this.#unread.shift());
    return new Promise((resolve) => this.#readers.push(resolve));
  }

  /** One exchange: the request as one line, its reply parsed. */
  async request(request) {
    const line = this.nextLine();
    this.write(JSON.stringify(request) + '\n');
    return JSON.parse(await line);
  }

  /** A relayed action's result, failing the test with the engine's error when refused. */
  async result(request) {
    const reply = await this.request(request);
    if (!reply.ok) throw new Error(`${request.action} refusé : ${reply.error}`);
    return reply.result;
  }

  /** Asks for status until `test` accepts it. */
  async waitForStatus(test) {
    for (;;) {
      const reply = await this.request({ action: 'status' });
      if (test(reply.data)) return reply.data;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  async close() {
    this.child.stdin.end();
    return this.exited;
  }

  /** An engine on a fresh data folder, ended when the test ends (killed if it did not end by itself). */
  static launch(t, options = {}) {
    const engine = new EngineProcess({ dataFolder: options.dataFolder ?? temporaryFolder(t), ...options });
    t.after(async () => {
      engine.child.stdin.end();
      if (engine.child.exitCode === null) {
        const timer = setTimeout(() => engine.child.kill('SIGKILL'), 5000);
        await engine.exited;
        clearTimeout(timer);
      }
    });
    return engine;
  }
}
