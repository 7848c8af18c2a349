// Every page that holds edits not yet saved, or a save on its way, keeps the program's quit to ask first,
// from the window's close button as from the tray. A save that goes on does not hold the quit: the
// question comes at once, saying that a save is on its way; agreed, the program quits without waiting.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { starterWorkflow } from "@vorlane/model";
import {
  engineControl,
  openInterface,
  recordedCalls,
  scripted,
  sessionForThisFile,
  type OpenOptions,
} from "../support/browser";
import { openWorkflowEditor } from "../support/editor";
import { connectedTo, GENERAL, TEST_SERVER } from "../support/fixtures";
import { QUITTING, quitCalls, quitThroughCloseButton, quitThroughTray, type Asking } from "../support/leaving";

const session = sessionForThisFile();

const SAVE_ON_ITS_WAY =
  "Un enregistrement est en cours. Si vous quittez maintenant, les changements risquent de ne pas être enregistrés.";
const PAGE_QUESTION: Asking = { question: "Quitter cette page ?", leaveLabel: "Quitter sans enregistrer" };
const DRAFT_QUESTION: Asking = { question: "Fermer ce brouillon ?", leaveLabel: "Fermer sans enregistrer" };

const CONNECTED = connectedTo(TEST_SERVER);
const GUILD_DATA = {
  channels: [{ id: GENERAL, name: "general" }],
  roles: [{ id: "300000000000000020", name: "Membre", assignable: true }],
};
const COMMAND = "7d1f7b4e-2c7a-4c55-9a0e-5b8f3f1e2d10";

type Held = { command: string } | { engine: string };

/** A page, or a part of one, with a form and its save. */
type FormPage = Asking & {
  name: string;
  /** Opens the page; the save named by `held` waits until released. */
  open: (held?: Held) => Promise<Page>;
  /** Changes the form; absent for a page whose changes are saved at once. */
  change?: (page: Page) => Promise<void>;
  /** Whether the form still shows the change. */
  holdsWork?: (page: Page) => Promise<boolean>;
  save: (page: Page) => Promise<void>;
  /** The program's command, or the engine's action, that the save sends. */
  saving: Held;
};

const heldIn = <Options extends OpenOptions>(held: Held | undefined, options: Options): Options => ({
  ...options,
  bridge: { ...options.bridge, held: held && "command" in held ? [held.command] : [] },
  engine: options.engine && { ...options.engine, held: held && "engine" in held ? [held.engine] : [] },
});

const openPage = (path: string, held: Held | undefined, options: OpenOptions = {}) =>
  openInterface(session, heldIn(held, { path, height: 1100, ...options }));

/** The automation page on its only server, on `tab`. */
async function openAutomation(held: Held | undefined, tab: string) {
  const page = await openPage("/automation", held, { bridge: CONNECTED, engine: { guildData: GUILD_DATA } });
  await page.getByRole("tab", { name: tab }).click();
  return page;
}

const filled = (label: string, text: string) => ({
  change: (page: Page) => page.getByLabel(label, { exact: true }).fill(text),
  holdsWork: async (page: Page) => (await page.getByLabel(label, { exact: true }).inputValue()) === text,
});

const FORMS: FormPage[] = [
  {
    name: "the bot page",
    ...PAGE_QUESTION,
    open: (held) => openPage("/bot", held),
    change: (page) => page.getByPlaceholder("Coller le token du bot").fill("jeton-du-bot-tape-sans-enregistrer"),
    holdsWork: async (page) =>
      (await page.getByPlaceholder("Coller le token du bot").inputValue()) === "jeton-du-bot-tape-sans-enregistrer",
    save: async (page) => {
      await page.getByLabel("Application ID").fill("123456789012345678");
      await page.getByPlaceholder("Coller le token du bot").fill("jeton-du-bot-tape-sans-enregistrer");
      await page.getByRole("button", { name: "Enregistrer en sécurité" }).click();
    },
    saving: { command: "save_config" },
  },
  {
    name: "the ticket settings",
    ...PAGE_QUESTION,
    open: (held) => openAutomation(held, "Tickets"),
    change: (page) => page.getByRole("checkbox", { name: "Activer les tickets" }).check(),
    holdsWork: (page) => page.getByRole("checkbox", { name: "Activer les tickets" }).isChecked(),
    save: (page) => page.getByRole("button", { name: "Enregistrer les tickets" }).click(),
    saving: { engine: "saveTickets" },
  },
  {
    name: "the schedule form",
    ...PAGE_QUESTION,
    open: (held) => openAutomation(held, "Planification"),
    ...filled("Message planifié", "Rendez-vous ce soir"),
    save: (page) => page.getByRole("button", { name: "Enregistrer la planification" }).click(),
    saving: { engine: "saveSchedule" },
  },
  {
    name: "the database's value form",
    ...PAGE_QUESTION,
    open: (held) =>
      openPage("/database", held, { bridge: CONNECTED, engine: { database: { connected: true, values: [] } } }),
    ...filled("Valeur de la donnée", "250"),
    save: (page) => page.getByRole("button", { name: "Appliquer à la base" }).click(),
    saving: { engine: "writeDatabaseValue" },
  },
  {
    name: "the backup settings",
    ...PAGE_QUESTION,
    open: async (held) => {
      const page = await openPage("/settings", held);
      await expect.poll(() => page.getByLabel("Intervalle de sauvegarde").isEnabled()).toBe(true);
      return page;
    },
    ...filled("Intervalle de sauvegarde", "12"),
    save: (page) => page.getByRole("button", { name: "Enregistrer les sauvegardes" }).click(),
    saving: { command: "save_backup_settings" },
  },
  {
    name: "the preferences",
    ...PAGE_QUESTION,
    open: (held) => openPage("/settings", held),
    save: (page) => page.getByRole("switch", { name: "Continuer en arrière-plan" }).click(),
    saving: { command: "save_preferences" },
  },
  {
    name: "the model library of a saved command",
    ...DRAFT_QUESTION,
    open: async (held) => {
      const page = await openWorkflowEditor(
        session,
        heldIn(held, {
          command: "bonjour",
          bridge: CONNECTED,
          engine: { workflows: [{ id: COMMAND, versions: [starterWorkflow()] }] },
          width: 1400,
          height: 900,
        }),
      );
      await page.getByRole("button", { name: "Réutiliser" }).click();
      return page;
    },
    save: (page) => page.getByRole("button", { name: "Enregistrer ce workflow comme modèle" }).click(),
    saving: { engine: "saveComposition" },
  },
];

const release = (page: Page, held: Held) =>
  "command" in held
    ? scripted(page, `s.release(${JSON.stringify(held.command)})`)
    : engineControl(page, "release", held.engine);

/** The question shown, with what it says. */
const questionShown = async (page: Page, { question }: Asking) => {
  const dialog = page.getByRole("alertdialog", { name: question });
  await dialog.waitFor();
  return dialog.locator("p").textContent();
};

describe("a page holding unsaved edits", () => {
  const cases = FORMS.filter((form) => form.change).flatMap((form) =>
    QUITTING.map((quitting) => ({ ...quitting, form, page: form.name })),
  );

  it.each(cases)("$page asks before $way, stays when refused, and quits when agreed", async ({ form, take }) => {
    const page = await form.open();
    await form.change!(page);

    await (
      await take(page, form)
    )(false);
    expect(await form.holdsWork!(page)).toBe(true);
    expect(await quitCalls(page)).toBe(0);

    await (
      await take(page, form)
    )(true);
    await expect.poll(() => quitCalls(page)).toBe(1);
    await page.close();
  });

  it.each(FORMS.filter((form) => form.change))(
    "$name, once saved, leaves the tray's quit to the program",
    async (form) => {
      const page = await form.open();
      await form.change!(page);
      await form.save(page);
      await expect.poll(() => page.locator(".toast").count()).toBe(1);
      await expect.poll(() => quitThroughTray(page)).toBe(false);
      expect(await page.getByRole("alertdialog").count()).toBe(0);
      await page.close();
    },
  );
});

describe("a save on its way", () => {
  it.each(FORMS)(
    "$name: the tray's quit asks at once that a save is on its way; refused, it stays; saved, it quits freely",
    async (form) => {
      const page = await form.open(form.saving);
      await form.save(page);
      expect(await quitThroughTray(page), "the page keeps the quit").toBe(true);
      expect(await questionShown(page, form)).toBe(SAVE_ON_ITS_WAY);
      await page.getByRole("alertdialog", { name: form.question }).getByRole("button", { name: "Annuler" }).click();
      expect(await quitCalls(page)).toBe(0);

      await release(page, form.saving);
      await expect.poll(() => page.locator(".toast").count()).toBe(1);
      await expect.poll(() => quitThroughTray(page)).toBe(false);
      await page.close();
    },
  );

  it.each(FORMS)("$name: the program's quit question, agreed, quits without waiting for the save", async (form) => {
    const page = await form.open(form.saving);
    await form.save(page);
    await quitThroughCloseButton(page);
    expect(await questionShown(page, form)).toBe(SAVE_ON_ITS_WAY);
    await page.getByRole("alertdialog", { name: form.question }).getByRole("button", { name: form.leaveLabel }).click();
    await expect.poll(() => quitCalls(page)).toBe(1);
    await page.close();
  });

  // The question asked while the save runs follows its end: gone with nothing unsaved, else the usual one.
  it.each([
    { refusal: null, asked: null },
    { refusal: "Moteur arrêté.", asked: "Les changements non enregistrés seront perdus." },
  ])("ends with the save shown under it (refused: $refusal)", async ({ refusal, asked }) => {
    const page = await openAutomation({ engine: "saveTickets" }, "Tickets");
    if (refusal)
      await page.evaluate((text) => (window as unknown as Refusing).__engine.refuse("saveTickets", text), refusal);
    await page.getByRole("checkbox", { name: "Activer les tickets" }).check();
    await page.getByRole("button", { name: "Enregistrer les tickets" }).click();
    expect(await quitThroughTray(page)).toBe(true);
    expect(await questionShown(page, PAGE_QUESTION)).toBe(SAVE_ON_ITS_WAY);

    await release(page, { engine: "saveTickets" });
    if (asked === null) {
      await expect.poll(() => quitCalls(page)).toBe(1);
      expect(await page.getByRole("alertdialog").count()).toBe(0);
    } else {
      await expect
        .poll(() => page.getByRole("alertdialog", { name: PAGE_QUESTION.question }).locator("p").textContent())
        .toBe(asked);
      expect(await quitCalls(page)).toBe(0);
      expect(await page.locator(".toast span").textContent()).toBe(refusal);
    }
    expect(await recordedCalls(page, "quit_application")).toHaveLength(asked === null ? 1 : 0);
    await page.close();
  });
});

// A way out taken while the page is asked about an earlier one takes its place: the question on screen
// stays the one answered, and the page's parts are asked one at a time.
describe("a way out taken again", () => {
  const drawn = (page: Page) =>
    page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

  it("keeps the question on screen, however often the tray's quit is taken, and quits once", async () => {
    const [botPage] = FORMS;
    const page = await botPage!.open(botPage!.saving);
    await botPage!.save(page);
    for (let taken = 0; taken < 3; taken++) expect(await quitThroughTray(page)).toBe(true);
    expect(await questionShown(page, PAGE_QUESTION)).toBe(SAVE_ON_ITS_WAY);
    await page.getByRole("alertdialog").evaluate((dialog) => dialog.setAttribute("data-first", ""));

    for (let taken = 0; taken < 2; taken++) expect(await quitThroughTray(page)).toBe(true);
    await drawn(page);
    expect(await page.locator("[role=alertdialog][data-first]").count()).toBe(1);
    expect(await page.getByRole("alertdialog").count()).toBe(1);
    await page.getByRole("alertdialog").getByRole("button", { name: PAGE_QUESTION.leaveLabel }).click();
    await expect.poll(() => quitCalls(page)).toBe(1);
    await page.close();
  });

  it("asks the parts of a page one at a time when the quit is taken again between them", async () => {
    const page = await openPage("/settings", { command: "save_preferences" });
    await expect.poll(() => page.getByLabel("Intervalle de sauvegarde").isEnabled()).toBe(true);
    await page.getByLabel("Intervalle de sauvegarde").fill("12");
    await page.getByRole("switch", { name: "Continuer en arrière-plan" }).click();
    expect(await quitThroughTray(page)).toBe(true);
    const question = page.getByRole("alertdialog", { name: PAGE_QUESTION.question });
    expect(await questionShown(page, PAGE_QUESTION)).toBe("Les changements non enregistrés seront perdus.");
    await question.getByRole("button", { name: PAGE_QUESTION.leaveLabel }).click();

    // The preferences' save still runs: their question comes once the wait for it ends.
    expect(await quitThroughTray(page)).toBe(true);
    await question.filter({ hasText: SAVE_ON_ITS_WAY }).waitFor();
    await drawn(page);
    expect(await page.getByRole("alertdialog").count()).toBe(1);
    await question.getByRole("button", { name: PAGE_QUESTION.leaveLabel }).click();
    await expect.poll(() => quitCalls(page)).toBe(1);
    await page.close();
  });

  it("asks a part that takes on work while another part's save is waited for", async () => {
    const page = await openPage("/settings", { command: "save_preferences" }, { pausedClock: true });
    const interval = page.getByLabel("Intervalle de sauvegarde");
    await expect
      .poll(async () => {
        await page.clock.runFor(20);
        return interval.isEnabled();
      })
      .toBe(true);
    await page.getByRole("switch", { name: "Continuer en arrière-plan" }).click();
    expect(await quitThroughTray(page)).toBe(true);
    await interval.fill("12");
    // Past the wait for a running save: its question comes.
    await page.clock.runFor(1000);

    const question = page.getByRole("alertdialog", { name: PAGE_QUESTION.question });
    await question.filter({ hasText: SAVE_ON_ITS_WAY }).getByRole("button", { name: PAGE_QUESTION.leaveLabel }).click();
    const unsaved = question.filter({ hasText: "Les changements non enregistrés seront perdus." });
    const next = async () => ((await quitCalls(page)) > 0 ? "quit" : (await unsaved.count()) > 0 ? "asked" : "");
    await expect.poll(next).toBe("asked");
    await unsaved.getByRole("button", { name: PAGE_QUESTION.leaveLabel }).click();
    await expect.poll(() => quitCalls(page)).toBe(1);
    await page.close();
  });
});

type Refusing = { __engine: { refuse: (action: string, error: string) => void } };
