// Drives the real program in the test's own display and session bus: launches it with automation
// allowed, attaches WebKitWebDriver to it, and reads its X window with xwininfo.
import { execFile, spawn } from 'node:child_process';
import {
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const program = process.env.VORLANE_PROGRAM;
const closeWindowTool = process.env.VORLANE_X_CLOSE_WINDOW;
const dropTool = process.env.VORLANE_X_DROP_URI;
// Preloaded into every run: stops the program when it uses WebKit's objects in a way that corrupts
// WebKit's heap now and then (off the main thread, or a reply value of a script context gone).
const webkitGuard = process.env.VORLANE_WEBKIT_GUARD;
export const windowTitle = 'Vorlane Client';

/** Polls `probe` until it gives a truthy value; fails after `timeout` milliseconds. */
export async function waitFor(probe, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** The value of `promise`, or a failure naming `what` after `timeout` milliseconds. */
export async function within(promise, what, timeout = 20000) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), timeout);
  });
  try {
    return await Promise.race([promise, expired]);
  } finally {
    clearTimeout(timer);
  }
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Fresh data, state and cache folders for one program run. */
export function freshFolders() {
  const root = mkdtempSync(path.join(tmpdir(), 'vorlane-shell-'));
  return {
    root,
    env: {
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_STATE_HOME: path.join(root, 'state'),
      XDG_CACHE_HOME: path.join(root, 'cache'),
      XDG_CONFIG_HOME: path.join(root, 'config'),
    },
    remove: () => rmSync(root, { recursive: true, force: true }),
  };
}

// How long the processes that the program started (WebKit's web and network processes, engines, a
// restarted instance) may go on after it before the test calls them stray: far more than a loaded
// machine needs for them to see the program gone and end.
const PROGRAM_TREE_MS = 60000;

/** The processes of the process group `group` that still run (a zombie has ended): ["pid name", ...]. */
export function processesOfGroup(group) {
  const running = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let stat;
    try {
      stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      continue; // ended meanwhile
    }
    const [state, , processGroup] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(processGroup) === group && state !== 'Z' && state !== 'X') {
      running.push(`${pid} ${stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))}`);
    }
  }
  return running;
}

/**
 * Starts the program (or another build of it) as the leader of a process group of its own, which every
 * process that it starts joins. `ended` resolves with its exit { code, signal, stderr }; `stop()` kills
 * it unless it has ended and resolves once every process of its group has ended too: only then may the
 * folders that they write into be removed. Processes still running long after the program are killed,
 * and `stop()` fails naming them.
 */
export function start(args = [], env = {}, binary = program) {
  const preload = [webkitGuard, env.LD_PRELOAD].filter(Boolean).join(' ');
  const child = spawn(binary, args, {
    env: { ...process.env, ...env, ...(preload ? { LD_PRELOAD: preload } : {}) },
    stdio: ['ignore', 'ignore', 'pipe'],
    detached: true,
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  const group = child.pid;
  const stop = async (strayAfter = PROGRAM_TREE_MS) => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    await ended;
    try {
      await waitFor(() => processesOfGroup(group).length === 0, 'the processes started by the program', strayAfter);
    } catch {
      const stray = processesOfGroup(group);
      process.kill(-group, 'SIGKILL');
      await waitFor(() => processesOfGroup(group).length === 0, 'the stray processes killed');
      throw new Error(`processes started by the program outlived it by ${strayAfter} ms: ${stray.join(', ')}`);
    }
  };
  return { child, ended, stop };
}

/** The program's main window as X sees it: { viewable, width, height } or null. */
export async function xWindow() {
  try {
    const { stdout } = await run('xwininfo', ['-name', windowTitle]);
    const field = (name) => stdout.match(new RegExp(`${name}:\\s*(\\S+)`))?.[1];
    return {
      viewable: field('Map State') === 'IsViewable',
      width: Number(field('Width')),
      height: Number(field('Height')),
    };
  } catch {
    return null;
  }
}

/** The minimum size that the main window asks of the window manager: [width, height] or null. */
export async function xMinimumSize() {
  const { stdout } = await run('xprop', ['-name', windowTitle, 'WM_NORMAL_HINTS']);
  const found = stdout.match(/minimum size: (\d+) by (\d+)/);
  return found ? [Number(found[1]), Number(found[2])] : null;
}

/** Asks the main window to close as its close button does. */
export async function requestClose() {
  await run(closeWindowTool, [windowTitle]);
}

/** Drags `uri` onto the middle of the main window and drops it there, as a file manager does. */
export async function dropOnWindow(uri) {
  await run(dropTool, [windowTitle, uri]);
}

// The tray icon, as the desktop's tray host reaches it on the session bus (StatusNotifierItem with
// its menu exported through dbusmenu).
const trayPath = '/org/ayatana/NotificationItem/app_vorlane_client';

/** Calls a method of `destination` on the session bus and gives its answer as gdbus prints it. */
export async function busCall(destination, objectPath, method, ...args) {
  const { stdout } = await run('gdbus', [
    'call',
    '--session',
    '--timeout',
    '10',
    '--dest',
    destination,
    '--object-path',
    objectPath,
    '--method',
    method,
    '--',
    ...args,
  ]);
  return stdout;
}

const callTray = (objectPath, method, ...args) => busCall('app.vorlane.client', objectPath, method, ...args);

export const tray = {
  /** The menu's items in order: [{ id, label }]. */
  async menu() {
    const layout = await callTray(`${trayPath}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '@as []');
    return [...layout.matchAll(/\((\d+), \{'label': <'([^']*)'>/g)].map(([, id, label]) => ({ id, label }));
  },
  async title() {
    const answer = await callTray(
      trayPath,
      'org.freedesktop.DBus.Properties.Get',
      'org.kde.StatusNotifierItem',
      'Title',
    );
    return answer.match(/<'([^']*)'>/)[1];
  },
  async click(label) {
    const item = (await tray.menu()).find((entry) => entry.label === label);
    await callTray(`${trayPath}/Menu`, 'com.canonical.dbusmenu.Event', item.id, 'clicked', '<0>', '0');
  },
  /** Whether the icon is still in the tray: its item answers and is not passive (hidden). */
  async shown() {
    try {
      const status = await callTray(
        trayPath,
        'org.freedesktop.DBus.Properties.Get',
        'org.kde.StatusNotifierItem',
        'Status',
      );
      return !status.includes('Passive');
    } catch {
      return false;
    }
  },
  /** The tray host's activation gesture on the icon (a middle click). */
  async activate() {
    await callTray(trayPath, 'org.kde.StatusNotifierItem.SecondaryActivate', '0', '0');
  },
};

// The longest a driver call may go unanswered (a page script's own limit is shorter): a program that
// ended or hung under the driver fails the call instead of leaving the test waiting for ever.
const DRIVER_ANSWER_MS = 60000;

class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async command(method, route, body) {
    const response = await fetch(`${this.base}/session/${this.id}${route}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(DRIVER_ANSWER_MS),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${route}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  /** Runs `script` (a function body receiving `args` and a `done` callback) in the page. */
  execute(script, args = []) {
    return this.command('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1]; const args = Array.from(arguments).slice(0, -1); ${script}`,
      args,
    });
  }

  /** Calls a command through the page bridge: { ok, value } or { ok: false, error, type }. */
  invoke(name, args) {
    return this.execute(
      `window.__VORLANE__.invoke(args[0], args[1] === null ? undefined : args[1]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }))`,
      [name, args ?? null],
    );
  }

  navigate(url) {
    return this.command('POST', '/url', { url });
  }
}

/**
 * Attaches a WebDriver session to the program whose automation listens on `inspectorPort`; `binary`
 * and `ready` (a page expression) let the benchmark attach to another WebKitGTK program.
 */
export async function attach(inspectorPort, { binary = program, ready = '!!window.__VORLANE__' } = {}) {
  const driverPort = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`, `--target=127.0.0.1:${inspectorPort}`], {
    stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${driverPort}`;
  let session;
  try {
    await waitFor(
      async () => (await fetch(`${base}/status`, { signal: AbortSignal.timeout(DRIVER_ANSWER_MS) })).ok,
      'the WebDriver',
    );
    const created = await waitFor(async () => {
      const response = await fetch(`${base}/session`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary } } } }),
        signal: AbortSignal.timeout(DRIVER_ANSWER_MS),
      });
      return response.ok ? response.json() : null;
    }, 'a WebDriver session');
    session = new Session(base, created.value.sessionId);
    await waitFor(
      () => session.execute(`done(document.readyState === 'complete' && ${ready})`),
      'the page with its bridge',
    );
  } catch (error) {
    // A driver left running would keep the test's process alive after its tests.
    driver.kill();
    throw error;
  }
  return {
    session,
    close: async () => {
      await fetch(`${base}/session/${session.id}`, {
        method: 'DELETE',
        signal: AbortSignal.timeout(DRIVER_ANSWER_MS),
      }).catch(() => {});
      driver.kill();
    },
  };
}

/**
 * Launches the program with automation allowed (its arguments and environment carry over to a
 * restarted instance) and attaches a WebDriver to it. The program keeps running until the test ends it.
 */
export async function launch(env = {}, { binary = program } = {}) {
  const inspectorPort = await freePort();
  const app = start(['--automation'], { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` }, binary);
  try {
    return { app, inspectorPort, ...(await attach(inspectorPort, { binary })) };
  } catch (error) {
    // Not left running behind the failure, nor writing into its folders once the test removes them.
    await app.stop().catch(() => {});
    throw error;
  }
}

/** Reads the page: an expression's value, an element's text, and a wait for an element to read a text. */
export function pageReader(session) {
  const read = (expression) => session.execute(`done(${expression})`);
  const text = (selector) => read(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  // A failure tells what the element read last (null: no such element), not only that it differed.
  const waitForText = async (selector, expected, timeout = 30000) => {
    let seen;
    try {
      return await waitFor(
        async () => (seen = await text(selector)) === expected,
        `"${expected}" in ${selector}`,
        timeout,
      );
    } catch (error) {
      throw new Error(`${error.message}; it read ${JSON.stringify(seen)}`, { cause: error });
    }
  };
  return { read, text, waitForText };
}

/**
 * Asks the launched program to quit through its page and waits for its end (killing it if it does not
 * end) and for every process that it started, then closes the driver and runs `cleanUp`; resolves with
 * the exit { code, signal, stderr }.
 */
export async function quitThroughPage(program, cleanUp = () => {}) {
  let exit = null;
  program.app.ended.then((outcome) => (exit = outcome));
  await program.session.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
  await waitFor(() => exit, "the program's exit").finally(() => endRun(program, cleanUp));
  return exit;
}

/**
 * Kills the launched program unless it has ended, waits for every process that it started (see
 * `start`), closes the driver and runs `cleanUp`, which may then remove the run's folders.
 */
export async function endRun(program, cleanUp = () => {}) {
  try {
    await program.app.stop();
  } finally {
    await program.close();
    await cleanUp();
  }
}

// Acting on the page as a user does, through the W3C element endpoints: the driver moves the pointer
// and types keys into the real window.
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

/** Finds the element `selector` designates (a CSS selector, or an XPath when it starts with "/"). */
async function findElement(session, selector) {
  const using = selector.startsWith('/') ? 'xpath' : 'css selector';
  return (await session.command('POST', '/element', { using, value: selector }))[ELEMENT_KEY];
}

/** Clicks the element, waiting until it exists and the driver can click it. */
export function clickElement(session, selector) {
  return waitFor(async () => {
    await session.command('POST', `/element/${await findElement(session, selector)}/click`, {});
    return true;
  }, `a click on ${selector}`);
}

/**
 * Empties the field, then types `text` into it key by key, until the field holds `text`: a render of
 * the page between the emptying and the first key may put the field's old value back.
 */
export function typeInto(session, selector, text) {
  return waitFor(async () => {
    const element = await findElement(session, selector);
    await session.command('POST', `/element/${element}/clear`, {});
    await session.command('POST', `/element/${element}/value`, { text });
    return (await session.command('GET', `/element/${element}/property/value`)) === text;
  }, `typing into ${selector}`);
}

/** Hands the file input `selector` the path `file`, as the file chooser does. */
export async function chooseFile(session, selector, file) {
  await session.command('POST', `/element/${await findElement(session, selector)}/value`, { text: file });
}

// The program's build in a tree of its own, whose engine is the bridge tests' fake engine started with
// `options` (see fake_engine.cjs).
export function treeWithAFakeEngine(root, options) {
  const tree = path.join(root, 'tree');
  mkdirSync(path.join(tree, 'resources', 'runtime'), { recursive: true });
  copyFileSync(program, path.join(tree, 'vorlane'));
  symlinkSync(
    path.join(path.dirname(program), 'resources', 'runtime', 'node'),
    path.join(tree, 'resources', 'runtime', 'node'),
  );
  const fakeEngine = fileURLToPath(new URL('../../bots/fake_engine.cjs', import.meta.url));
  const engineScript = path.join(tree, 'resources', 'engine.cjs');
  writeFileSync(engineScript, `require(${JSON.stringify(fakeEngine)})(${JSON.stringify(options)});\n`);
  return { binary: path.join(tree, 'vorlane'), engineScript };
}

/** The pid of a process whose command line names `file`, or null. */
export function processNaming(file) {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').includes(file)) return Number(pid);
    } catch {
      // ended meanwhile
    }
  }
  return null;
}
