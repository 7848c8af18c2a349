// Every way out of a page that holds unsaved work asks first and stays when refused: a sidebar link, a
// step back, a switch to another bot, the program's quit question, the tray's quit and a reload, on the workflow editor
// and on the modules page. A running save is waited for first. A quick series of history steps leaves
// the address and the page shown in agreement, and an export's notice reaches the screen the user is on.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { defaultModulesConfig } from "@vorlane/model";
import { openInterface, recordedCalls, scripted, sessionForThisFile, stepBack } from "../support/browser";
import { openWorkflowEditor } from "../support/editor";
import { connectedTo, GENERAL, OTHER_SERVER, TEST_SERVER } from "../support/fixtures";
import { askedInPage, QUITTING, type WayOut } from "../support/leaving";
import type { EngineSeed } from "../support/scripted-engine";

const session = sessionForThisFile();

const PROFILES = [
  { id: "legacy", label: "Mon premier bot" },
  { id: "second", label: "Bot des tournois" },
];
// The commands page takes the only server at once; the modules page lets the user choose among two.
const ONE_SERVER = { ...connectedTo(TEST_SERVER), profiles: PROFILES };
const TWO_SERVERS = { ...connectedTo(TEST_SERVER, OTHER_SERVER), profiles: PROFILES };
const ENGINE: EngineSeed = {
  guildData: {
    channels: [{ id: GENERAL, name: "general" }],
    roles: [{ id: "300000000000000020", name: "Membre", assignable: true }],
  },
  modules: defaultModulesConfig(),
};

/** Walks through the logs page first, so that a step back has somewhere to go. */
async function throughLogs(page: Page, back: string) {
  await page.locator("nav a[href='/logs']").click();
  await page.waitForURL(/\/logs$/);
  await page.locator(`nav a[href='${back}']`).click();
}

/** A page holding unsaved work: how to open it with a change, and what its question is. */
type WorkPage = {
  name: string;
  path: string;
  /** Opens the page after `start` (the dashboard by default) and the logs page. */
  open: (engine?: EngineSeed, start?: string) => Promise<Page>;
  question: string;
  leaveLabel: string;
  /** Whether the page still shows the unsaved change. */
  holdsWork: (page: Page) => Promise<boolean>;
  save: (page: Page) => Promise<void>;
  saveAction: string;
  saved: string;
};

const editor: WorkPage = {
  name: "the workflow editor",
  path: "/commands",
  open: (engine = {}, start = "/") =>
    openWorkflowEditor(session, {
      path: start,
      bridge: ONE_SERVER,
      engine: { ...ENGINE, ...engine },
      width: 1400,
      height: 900,
      beforeOpening: (page) => throughLogs(page, "/commands"),
    }),
  question: "Fermer ce brouillon ?",
  leaveLabel: "Fermer sans enregistrer",
  holdsWork: async (page) => (await page.getByText("Brouillon local non enregistré").count()) === 1,
  save: (page) => page.getByRole("button", { name: "Enregistrer", exact: true }).click(),
  saveAction: "saveWorkflow",
  saved: "Brouillon enregistré sur ce PC. Il n’est pas encore modifié dans Discord.",
};

const modulesSave = (page: Page) => page.locator(".module-toolbar button.primary");

const modules: WorkPage = {
  name: "the modules page",
  path: "/modules",
  open: async (engine = {}, start = "/") => {
    const page = await openInterface(session, { path: start, bridge: TWO_SERVERS, engine: { ...ENGINE, ...engine } });
    await throughLogs(page, "/modules");
    await page.getByRole("combobox", { name: "Serveur de configuration" }).click();
    await page.getByRole("option", { name: "Serveur de test" }).click();
    await page.getByRole("switch", { name: "Activer Modération" }).click();
    await expect.poll(() => modulesSave(page).textContent()).toBe("Enregistrer les changements");
    return page;
  },
  question: "Quitter cette page ?",
  leaveLabel: "Quitter sans enregistrer",
  holdsWork: async (page) =>
    (await page.getByRole("switch", { name: "Activer Modération", checked: true }).count()) === 1 &&
    (await modulesSave(page).textContent()) === "Enregistrer les changements",
  save: (page) => modulesSave(page).click(),
  saveAction: "saveModules",
  saved: "Modules enregistrés dans SQLite et appliqués au serveur.",
};

const waysOut: WayOut[] = [
  {
    way: "a sidebar link",
    take: async (page, work) => {
      await page.locator("nav a[href='/settings']").click();
      return askedInPage(page, work);
    },
    arrived: (page) => page.waitForURL(/\/settings$/),
  },
  {
    way: "a step back",
    take: async (page, work) => {
      await stepBack(page);
      return askedInPage(page, work);
    },
    arrived: (page) => page.waitForURL(/\/logs$/),
  },
  {
    way: "a switch to another bot",
    take: async (page, work) => {
      await page.getByRole("combobox", { name: "Bot privé actif" }).click();
      await page.getByRole("option", { name: "Bot des tournois" }).click();
      return askedInPage(page, work);
    },
    arrived: (page) =>
      expect.poll(async () => (await recordedCalls(page, "load_config")).at(-1)?.args?.botId).toBe("second"),
  },
  ...QUITTING,
  {
    way: "a reload",
    take: async (page) => {
      const asked = page.waitForEvent("dialog", { timeout: 5000 });
      await page.evaluate(() => void setTimeout(() => location.reload()));
      const dialog = await asked;
      expect(dialog.type()).toBe("beforeunload");
      return (agree) => (agree ? dialog.accept() : dialog.dismiss());
    },
    arrived: (page) => page.locator(".module-toolbar, .workflow-row, .command-starter").first().waitFor(),
  },
];

const cases = [editor, modules].flatMap((work) => waysOut.map((way) => ({ ...way, work, page: work.name })));

describe("leaving a page with unsaved work", () => {
  it.each(cases)("$page asks before $way, stays when refused, and leaves when agreed", async (wayOut) => {
    const { work, take, arrived, ends } = wayOut;
    const page = await work.open();

    await (
      await take(page, work)
    )(false);
    await expect.poll(() => work.holdsWork(page)).toBe(true);
    expect(new URL(page.url()).pathname).toBe(work.path);
    expect(await recordedCalls(page, "quit_application")).toEqual([]);

    await (
      await take(page, work)
    )(true);
    await arrived(page);
    if (!ends) await expect.poll(() => work.holdsWork(page)).toBe(false);
    await page.close();
  });

  // A way out taken while a save runs waits for it; the question, if any, then speaks of what is lost.
  const duringSave = [editor, modules].flatMap((work) =>
    [null, "Moteur arrêté."].map((refusal) => ({ work, page: work.name, refusal })),
  );

  it.each(duringSave)(
    "$page lets the quit question wait for a running save, and asks only if it failed ($refusal)",
    async ({ work, refusal }) => {
      const page = await work.open({
        held: [work.saveAction],
        refusals: refusal ? { [work.saveAction]: refusal } : {},
      });
      await work.save(page);
      await scripted(page, `s.emit("close-confirmation")`);
      await page.getByRole("button", { name: "Arrêter tous les bots et quitter" }).click();
      // The quit question gives way to the wait for the save, which has not quit the program.
      await page.getByRole("alertdialog", { name: "Quitter Vorlane ?" }).waitFor({ state: "detached" });
      expect(await recordedCalls(page, "quit_application")).toEqual([]);
      await page.evaluate((action) => (window as unknown as EngineWindow).__engine.release(action), work.saveAction);

      if (refusal === null) {
        await expect.poll(async () => (await recordedCalls(page, "quit_application")).length).toBe(1);
        expect(await page.locator(".toast span").textContent()).toBe(work.saved);
        expect(await page.getByRole("alertdialog", { name: work.question }).count()).toBe(0);
      } else {
        await page.getByRole("alertdialog", { name: work.question }).waitFor();
        expect(await page.locator(".toast span").textContent()).toBe(refusal);
        expect(await recordedCalls(page, "quit_application")).toEqual([]);
      }
      await page.close();
    },
  );

  it.each([editor, modules])(
    "$name, once saved, leaves the tray's quit to the program, asking nothing",
    async (work) => {
      const page = await work.open();
      await work.save(page);
      await expect.poll(() => work.holdsWork(page)).toBe(false);
      expect(await scripted(page, `s.emit("tray-quit")`)).toBe(false);
      expect(await page.getByRole("alertdialog").count()).toBe(0);
      expect(await recordedCalls(page, "quit_application")).toEqual([]);
      await page.close();
    },
  );

  it("the modules page lets a sidebar link wait for a running save, then leaves without asking", async () => {
    const page = await modules.open({ held: ["saveModules"] });
    await modules.save(page);
    await page.locator("nav a[href='/logs']").click();
    expect(new URL(page.url()).pathname).toBe("/modules");
    await page.evaluate(() => (window as unknown as EngineWindow).__engine.release("saveModules"));
    await page.waitForURL(/\/logs$/);
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await page.close();
  });

  it("a saved modules page is left without asking, and a server change still asks its own question", async () => {
    const page = await modules.open();
    await page.getByRole("combobox", { name: "Serveur de configuration" }).click();
    await page.getByRole("option", { name: "Autre serveur" }).click();
    await page.getByRole("alertdialog", { name: "Changer de serveur ?" }).waitFor();
    await page.getByRole("button", { name: "Annuler" }).click();
    await modules.save(page);
    await page.locator(".toast", { hasText: modules.saved }).waitFor();
    await page.locator("nav a[href='/logs']").click();
    await page.waitForURL(/\/logs$/);
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await page.close();
  });
});

describe("a link to the page shown", () => {
  // A page's own link leads nowhere: whatever is being typed or left unsaved there stays, without a question.
  const sidebarLink = (path: string) => (page: Page) => page.locator(`nav a[href='${path}']`);
  const typed = (placeholder: string, text: string) => ({
    fill: (page: Page) => page.getByPlaceholder(placeholder).fill(text),
    holdsWork: async (page: Page) => (await page.getByPlaceholder(placeholder).inputValue()) === text,
  });
  const token = typed("Coller le token du bot", "jeton en cours");
  const interval = {
    fill: (page: Page) => page.getByLabel("Intervalle de sauvegarde").fill("12"),
    holdsWork: async (page: Page) => (await page.getByLabel("Intervalle de sauvegarde").inputValue()) === "12",
  };
  const openTyping =
    (path: string, { fill }: { fill: (page: Page) => Promise<void> }) =>
    async () => {
      const page = await openInterface(session, { path, bridge: { profiles: PROFILES }, height: 1100 });
      await fill(page);
      return page;
    };
  const pages = [
    { name: editor.name, path: editor.path, open: () => editor.open(), holdsWork: editor.holdsWork },
    { name: modules.name, path: modules.path, open: () => modules.open(), holdsWork: modules.holdsWork },
    { name: "the bot page", path: "/bot", open: openTyping("/bot", token), holdsWork: token.holdsWork },
    { name: "the settings page", path: "/settings", open: openTyping("/settings", interval), ...interval },
  ].flatMap((shown) => [
    { ...shown, link: "its sidebar link", follow: sidebarLink(shown.path) },
    ...(shown.path === "/settings"
      ? [
          {
            ...shown,
            link: "the local settings button",
            follow: (page: Page) => page.getByRole("button", { name: "Configuration locale" }),
          },
        ]
      : []),
  ]);

  it.each(pages)("keeps $name as it is through $link", async ({ path, open, holdsWork, follow }) => {
    const page = await open();
    const entries = await page.evaluate(() => history.length);
    await follow(page).click();
    await page.locator("nav a[href='/logs']").hover();
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    expect(await holdsWork(page)).toBe(true);
    expect(new URL(page.url()).pathname).toBe(path);
    expect(await page.evaluate(() => history.length)).toBe(entries);
    await page.close();
  });
});

type EngineWindow = { __engine: { release: (action: string) => void } };

/** The path that the breadcrumb names, so that the address can be compared with the page shown. */
const PATH_OF_LABEL: Record<string, string> = {
  "Vue d’ensemble": "/",
  "Journal d’activité": "/logs",
  Commandes: "/commands",
};

/** Whether the address names the page on screen, the editor counting as the commands page. */
const addressAndPageAgree = async (page: Page) => {
  const shown = PATH_OF_LABEL[(await page.locator(".breadcrumb strong").textContent()) ?? ""];
  const editorOpen = (await page.locator(".workflow-vorlane").count()) === 1;
  const path = new URL(page.url()).pathname;
  return shown === path && (!editorOpen || path === "/commands");
};

describe("a quick series of history steps", () => {
  // Steps taken from the editor opened on /commands, after / and /logs: each one a few milliseconds after
  // the one before, as a held mouse button or key repeats them. `left` is where agreeing leads.
  const series = [
    { steps: ["back", "back"], gap: 0, start: "/", left: "/" },
    { steps: ["back", "back"], gap: 1, start: "/", left: "/" },
    { steps: ["back", "back"], gap: 4, start: "/", left: "/" },
    // The browser may drop or reorder steps taken this close: where they end is its own.
    { steps: ["back", "back", "forward"], gap: 1, start: "/", left: null },
    { steps: ["back", "forward", "back"], gap: 0, start: "/", left: null },
    // An earlier visit of the commands page itself: the page is shown afresh, without the editor.
    { steps: ["back", "back"], gap: 1, start: "/commands", left: "/commands" },
  ];

  it.each(series)(
    "$steps $gap ms apart from $start: refused, the editor stays under its own address; agreed, it is left ($left)",
    async ({ steps, gap, start, left }) => {
      const page = await editor.open({}, start);
      const take = () =>
        page.evaluate(
          ([moves, wait]) =>
            moves.forEach((move, index) =>
              setTimeout(() => (move === "back" ? history.back() : history.forward()), index * wait),
            ),
          [steps, gap] as const,
        );
      const question = page.getByRole("alertdialog", { name: editor.question });

      await take();
      await question.getByRole("button", { name: "Annuler" }).click();
      await expect.poll(() => addressAndPageAgree(page)).toBe(true);
      await expect.poll(() => new URL(page.url()).pathname).toBe("/commands");
      expect(await page.locator(".workflow-vorlane").count()).toBe(1);
      expect(await question.count()).toBe(0);

      await take();
      await question.getByRole("button", { name: editor.leaveLabel }).click();
      await expect.poll(() => addressAndPageAgree(page)).toBe(true);
      if (left === null) return page.close();
      expect(new URL(page.url()).pathname).toBe(left);
      await expect.poll(() => page.locator(".workflow-vorlane").count()).toBe(0);
      await page.close();
    },
  );
});

describe("an export's notice", () => {
  it.each([
    { way: "a sidebar link", leave: (page: Page) => page.locator("nav a[href='/logs']").click() },
    {
      way: "a switch to another bot",
      leave: async (page: Page) => {
        await page.getByRole("combobox", { name: "Bot privé actif" }).click();
        await page.getByRole("option", { name: "Bot des tournois" }).click();
      },
    },
  ])("shows on the screen the user is on after leaving the editor through $way", async ({ leave }) => {
    const page = await editor.open();
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.getByRole("button", { name: "Exporter" }).click(),
    ]);
    await leave(page);
    await page.getByRole("button", { name: editor.leaveLabel }).click();
    await expect.poll(() => page.locator(".workflow-vorlane").count()).toBe(0);
    const word = JSON.stringify({ path: "/home/ana/bonjour.json", source: download.url() });
    await scripted(page, `s.emit("download-finished", ${word})`);
    await expect
      .poll(() => page.locator(".toast span").textContent())
      .toBe("Export enregistré dans /home/ana/bonjour.json.");
    await page.close();
  });
});
