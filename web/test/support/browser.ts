import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll, expect, inject } from "vitest";
import { CHROMIUM_ARGS, CHROMIUM_EXECUTABLE } from "../../scripts/chromium.mjs";
import { installScriptedBridge, type BridgeSeed, type RecordedCall } from "./scripted-bridge";
import { installScriptedEngine, type EngineSeed } from "./scripted-engine";

export type Session = {
  browser: Browser;
  baseUrl: string;
  /** Problems the page reported: script errors, console errors (policy violations among them). */
  problems: string[];
  close(): Promise<void>;
};

/** One headless Chromium (Playwright gives it a fresh, temporary profile folder), for one test file. */
export async function startSession(): Promise<Session> {
  const browser = await chromium.launch({ executablePath: CHROMIUM_EXECUTABLE, headless: true, args: CHROMIUM_ARGS });
  return { browser, baseUrl: inject("baseUrl"), problems: [], close: () => browser.close() };
}

/**
 * The session of the calling test file: started before its tests, closed after them, and the file fails
 * if any of its pages reported a script error, an unhandled rejection or a policy violation. The object
 * returned is filled in once the session starts.
 */
export function sessionForThisFile(): Session {
  const session = { problems: [] as string[] } as Session;
  beforeAll(async () => void Object.assign(session, await startSession()));
  afterAll(async () => {
    await session.close();
    expect(session.problems).toEqual([]);
  });
  return session;
}

export type OpenOptions = {
  path?: string;
  bridge?: BridgeSeed;
  /** A bot engine answering `engine_request` behind the scripted bridge. */
  engine?: EngineSeed;
  width?: number;
  height?: number;
  /** Device pixels per CSS pixel. */
  scale?: number;
  /** The browser's time zone, e.g. "Pacific/Auckland"; the machine's by default. */
  timezoneId?: string;
  /** Stops the page's clock so that the test moves time itself. */
  pausedClock?: boolean;
};

/** Opens the interface in a new page, with the scripted bridge installed first when one is given. */
export async function openInterface(session: Session, options: OpenOptions = {}): Promise<Page> {
  const page = await session.browser.newPage({
    viewport: { width: options.width ?? 1200, height: options.height ?? 850 },
    deviceScaleFactor: options.scale ?? 1,
    timezoneId: options.timezoneId,
  });
  page.on("pageerror", (error) => session.problems.push(`pageerror: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") session.problems.push(`console: ${message.text()}`);
  });
  if (options.pausedClock) {
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
  }
  if (options.engine) await page.addInitScript(installScriptedEngine, options.engine);
  if (options.bridge) await page.addInitScript(installScriptedBridge, options.bridge);
  await page.goto(session.baseUrl + (options.path ?? "/"));
  await page.locator(".app-shell").waitFor();
  return page;
}

export function recordedCalls(page: Page, name?: string): Promise<RecordedCall[]> {
  return page.evaluate(
    (wanted) =>
      (window as unknown as { __scripted: { calls: RecordedCall[] } }).__scripted.calls.filter(
        (call) => !wanted || call.name === wanted,
      ),
    name,
  );
}

/** The payloads that the page sent to its bot's engine for `action`, in order. */
export async function engineRequests(page: Page, action: string): Promise<Record<string, unknown>[]> {
  return (await recordedCalls(page, "engine_request"))
    .map((call) => call.args!.payload as Record<string, unknown>)
    .filter((payload) => payload.action === action);
}

/** Holds or releases the scripted engine's replies to `action`. */
export const engineControl = (page: Page, control: "hold" | "release", action: string) =>
  page.evaluate(
    ([name, held]) =>
      (window as unknown as { __engine: Record<string, (action: string) => void> }).__engine[name]!(held),
    [control, action],
  );

/** Makes the page's document hidden or visible, as when the window is minimised and shown again. */
export function setDocumentHidden(page: Page, hidden: boolean): Promise<void> {
  return page.evaluate((value) => {
    Object.defineProperty(document, "visibilityState", {
      configurable: true,
      get: () => (value ? "hidden" : "visible"),
    });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => value });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

/** Calls the scripted bridge inside the page. */
export function scripted<T>(page: Page, body: string): Promise<T> {
  return page.evaluate(`(() => { const s = window.__scripted; return ${body}; })()`) as Promise<T>;
}

/** Goes one step back through the history, as the back button does; resolves once the browser has taken it. */
export async function stepBack(page: Page): Promise<void> {
  const taken = page.waitForEvent("framenavigated");
  await page.evaluate(() => history.back());
  await taken;
}

/**
 * Hands the file input `selector` one path, as the system's file chooser does, whatever the path names
 * (a folder, a pipe or a device among them).
 */
export async function choosePath(page: Page, selector: string, path: string): Promise<void> {
  const devtools = await page.context().newCDPSession(page);
  try {
    const { root } = await devtools.send("DOM.getDocument");
    const { nodeId } = await devtools.send("DOM.querySelector", { nodeId: root.nodeId, selector });
    await devtools.send("DOM.setFileInputFiles", { nodeId, files: [path] });
  } finally {
    await devtools.detach();
  }
}
