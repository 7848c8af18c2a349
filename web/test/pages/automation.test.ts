import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { defaultTicketConfig, JSON_TOO_DEEP, starterWorkflow } from "@vorlane/model";
import { engineRequests, openInterface, scripted, sessionForThisFile, type OpenOptions } from "../support/browser";
import { connectedTo, GENERAL, GUILD, MEMBER, OTHER_SERVER, TEST_SERVER } from "../support/fixtures";
import type { EngineSeed } from "../support/scripted-engine";

const session = sessionForThisFile();

const GUILD_DATA = {
  channels: [
    { id: GENERAL, name: "general" },
    { id: "300000000000000011", name: "annonces" },
  ],
  roles: [{ id: "300000000000000020", name: "Membre", assignable: true }],
  memberEvents: true,
};
const SCHEDULE_ID = "00000000-0000-4000-8000-00000000000a";
const PUBLISHED_ID = "10000000-0000-4000-8000-000000000001";

/** The automation page on the test server (remembered from an earlier visit). */
async function openAutomation(engine: EngineSeed = {}, options: Partial<OpenOptions> = {}) {
  const page = await openInterface(session, {
    path: "/automation",
    bridge: connectedTo(TEST_SERVER, OTHER_SERVER),
    engine: { guildData: GUILD_DATA, ...engine },
    ...options,
  });
  await page.evaluate((id) => localStorage.setItem("vorlane:lastCommandGuild", id), GUILD);
  await page.reload();
  await page
    .getByRole("combobox", { name: "Serveur des automatismes" })
    .filter({ hasText: "Serveur de test" })
    .waitFor();
  return page;
}

async function choose(page: Page, select: string, option: string) {
  await page.getByRole("combobox", { name: select }).click();
  await page.getByRole("option", { name: option, exact: true }).click();
}

/** Publishes the stored ticket panel after confirmation, and checks that it was sent once. */
async function publishesThePanel(page: Page) {
  await page.getByRole("button", { name: "Publier le panneau enregistré" }).click();
  await page
    .getByRole("alertdialog", { name: "Publier le panneau de tickets ?" })
    .getByRole("button", { name: "Publier le panneau" })
    .click();
  await page.locator(".toast", { hasText: "Panneau de tickets publié." }).waitFor();
  expect(await engineRequests(page, "publishTicketPanel")).toEqual([{ action: "publishTicketPanel", guildId: GUILD }]);
}

describe("automation page, tickets", () => {
  it("saves the default settings of a server without any, and publishes the panel after confirmation", async () => {
    const page = await openAutomation();
    const save = page.getByRole("button", { name: "Enregistrer les tickets" });
    await expect.poll(() => save.isEnabled()).toBe(true);
    expect(await page.getByLabel("Titre du panneau de tickets").inputValue()).toBe("Contacter le support");
    await save.click();
    await page.locator(".toast", { hasText: "Tickets enregistrés. Aucun panneau publié." }).waitFor();
    expect(await engineRequests(page, "saveTickets")).toEqual([
      { action: "saveTickets", guildId: GUILD, config: { ...defaultTicketConfig } },
    ]);

    await publishesThePanel(page);
    await page.close();
  });

  it("lists tickets with their state, and reopens a closed one after confirmation without a toast", async () => {
    const page = await openAutomation({
      ticketRecords: [
        { id: "00000000-0000-4000-8000-000000000001", channelId: "", ownerId: MEMBER, status: "creating" },
        {
          id: "00000000-0000-4000-8000-000000000002",
          channelId: "300000000000000050",
          ownerId: MEMBER,
          status: "closed",
        },
      ],
    });
    const rows = page.locator(".automation-row");
    await expect
      .poll(() => rows.allTextContents())
      .toEqual([
        `Création en coursMembre ${MEMBER} · Création`,
        `#300000000000000050Membre ${MEMBER} · FerméRéouvrir le ticket`,
      ]);
    await rows.nth(1).getByRole("button", { name: "Réouvrir le ticket" }).click();
    await page
      .getByRole("alertdialog", { name: "Réouvrir ce ticket ?" })
      .getByRole("button", { name: "Confirmer" })
      .click();
    await rows.nth(1).getByRole("button", { name: "Fermer le ticket" }).waitFor();
    expect(await engineRequests(page, "changeTicket")).toEqual([
      { action: "changeTicket", guildId: GUILD, id: "00000000-0000-4000-8000-000000000002", operation: "reopen" },
    ]);
    expect(await page.locator(".toast").count()).toBe(0);
    await page.close();
  });

  it("shows the ticket settings that a save stored when reading them back fails", async () => {
    const page = await openAutomation({ tickets: { ...defaultTicketConfig, title: "Ancien titre" } });
    const title = page.getByLabel("Titre du panneau de tickets");
    await expect.poll(() => title.inputValue()).toBe("Ancien titre");
    await title.fill("Nouveau titre");
    await scripted(page, `window.__engine.refuse("loadTickets", "Base du moteur indisponible.")`);
    await page.getByRole("button", { name: "Enregistrer les tickets" }).click();
    await page.locator(".toast", { hasText: "Tickets enregistrés." }).waitFor();

    await choose(page, "Serveur des automatismes", "Autre serveur");
    await choose(page, "Serveur des automatismes", "Serveur de test");
    await expect.poll(async () => (await engineRequests(page, "loadTickets")).length).toBe(4);
    await page.getByRole("alert").filter({ hasText: "Base du moteur indisponible." }).waitFor();
    expect(await title.inputValue()).toBe("Nouveau titre");
    await page.close();
  });

  it("offers no ticket form over settings that failed to load but still publishes the stored panel, and shows the stored settings once a retry loads them", async () => {
    const stored = { ...defaultTicketConfig, enabled: true, title: "Support du fort", maxOpenPerMember: 3 };
    const page = await openAutomation({ tickets: stored, refusals: { loadTickets: "Base du moteur indisponible." } });
    await page.getByRole("alert").filter({ hasText: "Base du moteur indisponible." }).waitFor();
    expect(await page.getByRole("button", { name: "Enregistrer les tickets" }).count()).toBe(0);
    expect(await page.getByLabel("Titre du panneau de tickets").count()).toBe(0);
    // Publishing sends the panel the engine stored, not the form: it stays offered.
    await publishesThePanel(page);

    await scripted(page, `window.__engine.refuse("loadTickets", null)`);
    await choose(page, "Serveur des automatismes", "Autre serveur");
    await choose(page, "Serveur des automatismes", "Serveur de test");
    const title = page.getByLabel("Titre du panneau de tickets");
    await expect.poll(() => title.inputValue()).toBe("Support du fort");
    expect(await page.getByRole("alert").count()).toBe(0);
    await page.getByRole("button", { name: "Enregistrer les tickets" }).click();
    await page.locator(".toast", { hasText: "Tickets enregistrés." }).waitFor();
    expect(await engineRequests(page, "saveTickets")).toEqual([
      { action: "saveTickets", guildId: GUILD, config: stored },
    ]);
    await page.close();
  });
});

/** A schedule as the engine lists it. */
const listed = (id: string, name: string) => ({
  id,
  name,
  channelId: GENERAL,
  text: "Bonjour",
  nextAt: "2030-01-01T08:00:00.000Z",
  intervalMinutes: 0,
  enabled: true,
});

describe("automation page, schedules", () => {
  it("sends the form's date as UTC whatever the computer's time zone, then returns to a new schedule", async () => {
    const page = await openAutomation({}, { timezoneId: "Pacific/Auckland" });
    await page.getByRole("tab", { name: "Planification" }).click();
    await choose(page, "Salon planifié", "#general");
    await page.getByLabel("Prochaine exécution UTC").fill("2027-03-10T14:05");
    await page.getByLabel("Intervalle en minutes").fill("60");
    await page.getByRole("button", { name: "Enregistrer la planification" }).click();
    await page.locator(".toast", { hasText: "Planification enregistrée. Aucun message envoyé maintenant." }).waitFor();
    expect(await engineRequests(page, "saveSchedule")).toEqual([
      {
        action: "saveSchedule",
        guildId: GUILD,
        schedule: {
          name: "Rappel",
          kind: "message",
          channelId: GENERAL,
          text: "Votre message de rappel",
          nextAt: "2027-03-10T14:05:00.000Z",
          intervalMinutes: 60,
          enabled: true,
        },
      },
    ]);
    await page.locator(".automation-row", { hasText: "Rappel · Active" }).waitFor();
    expect(await page.locator(".automation-row p").textContent()).toContain("Aucun envoi");
    await page.close();
  });

  it("edits a past schedule from five minutes ahead and sends its id; deletes after confirmation", async () => {
    const page = await openAutomation({
      schedules: [
        {
          id: SCHEDULE_ID,
          name: "Annonce",
          channelId: GENERAL,
          text: "Bonjour",
          nextAt: "2020-01-01T00:00:00.000Z",
          intervalMinutes: 0,
          enabled: false,
          lastStatus: "Envoyé",
        },
      ],
    });
    await page.getByRole("tab", { name: "Planification" }).click();
    const row = page.locator(".automation-row", { hasText: "Annonce · Inactive" });
    await row.getByRole("button", { name: "Modifier" }).click();
    await page.getByRole("heading", { name: "Modifier une planification" }).waitFor();
    const date = await page.getByLabel("Prochaine exécution UTC").inputValue();
    const shown = Date.parse(`${date}Z`);
    expect(shown).toBeGreaterThan(Date.now() + 3 * 60_000);
    expect(shown).toBeLessThan(Date.now() + 6 * 60_000);
    await page.getByRole("button", { name: "Enregistrer la planification" }).click();
    await page.getByRole("heading", { name: "Nouveau message planifié" }).waitFor();
    const [saved] = await engineRequests(page, "saveSchedule");
    expect(saved!.schedule).toMatchObject({
      id: SCHEDULE_ID,
      name: "Annonce",
      nextAt: `${date}:00.000Z`,
      enabled: false,
    });
    expect(await page.getByLabel("Nom de la planification").inputValue()).toBe("Annonce");

    await row.getByRole("button", { name: "Supprimer" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Supprimer cette planification ?" });
    await dialog.getByRole("button", { name: "Supprimer" }).click();
    await page.getByText("Aucun message planifié.").waitFor();
    expect(await engineRequests(page, "deleteSchedule")).toEqual([
      { action: "deleteSchedule", guildId: GUILD, id: SCHEDULE_ID },
    ]);
    await page.close();
  });

  it("offers only published commands, stops on bad parameters, and drops the command's keys for a message", async () => {
    const draft = { ...starterWorkflow(), name: "brouillon" };
    const page = await openAutomation({
      workflows: [
        { id: PUBLISHED_ID, revision: 2, enabled: true, draft, published: { ...draft, name: "annonce" } },
        { id: "10000000-0000-4000-8000-000000000002", revision: 1, enabled: true, draft },
      ],
    });
    await page.getByRole("tab", { name: "Planification" }).click();
    await choose(page, "Type de planification", "Exécuter une commande publiée");
    await page.getByRole("combobox", { name: "Commande planifiée" }).click();
    expect(await page.getByRole("option").allTextContents()).toEqual(["Choisir une commande publiée", "/annonce"]);
    await page.getByRole("option", { name: "/annonce" }).click();
    await page.getByLabel("Membre de la planification").fill(MEMBER);
    const save = page.getByRole("button", { name: "Enregistrer la planification" });
    const deep = `{"salon":${"[".repeat(50_000)}${"]".repeat(50_000)}}`;
    for (const [parameters, refusal] of [
      ["{ pas du json", "JSON"],
      [deep, JSON_TOO_DEEP],
    ]) {
      await page.getByLabel("Paramètres de la planification").fill(parameters);
      await save.click();
      await page.locator(".toast", { hasText: refusal }).waitFor();
    }
    expect(await engineRequests(page, "saveSchedule")).toEqual([]);

    await page.getByLabel("Paramètres de la planification").fill('{"salon": "general"}');
    await save.click();
    await page.locator(".toast", { hasText: "Planification enregistrée." }).waitFor();
    expect((await engineRequests(page, "saveSchedule"))[0]!.schedule).toMatchObject({
      kind: "workflow",
      workflowId: PUBLISHED_ID,
      actorId: MEMBER,
      parameters: { salon: "general" },
    });

    await choose(page, "Type de planification", "Envoyer un message");
    await save.click();
    await expect.poll(async () => (await engineRequests(page, "saveSchedule")).length).toBe(2);
    const message = (await engineRequests(page, "saveSchedule"))[1]!.schedule as Record<string, unknown>;
    expect(Object.keys(message).filter((key) => ["workflowId", "actorId", "parameters"].includes(key))).toEqual([]);
    await choose(page, "Type de planification", "Exécuter une commande publiée");
    expect(await page.getByLabel("Membre de la planification").inputValue()).toBe(MEMBER);
    await page.close();
  });

  it("deleting the schedule being edited leaves the form editing nothing, with what was typed", async () => {
    const OTHER_ID = "00000000-0000-4000-8000-00000000000b";
    const page = await openAutomation({ schedules: [listed(SCHEDULE_ID, "Annonce"), listed(OTHER_ID, "Rappel")] });
    await page.getByRole("tab", { name: "Planification" }).click();
    const remove = async (name: string) => {
      await page.locator(".automation-row", { hasText: name }).getByRole("button", { name: "Supprimer" }).click();
      await page
        .getByRole("alertdialog", { name: "Supprimer cette planification ?" })
        .getByRole("button", { name: "Supprimer" })
        .click();
      await page.locator(".automation-row", { hasText: name }).waitFor({ state: "detached" });
    };
    await page.locator(".automation-row", { hasText: "Annonce" }).getByRole("button", { name: "Modifier" }).click();
    await page.getByLabel("Nom de la planification").fill("Annonce du soir");
    await remove("Rappel");
    expect(await page.getByRole("heading", { name: "Modifier une planification" }).count()).toBe(1);

    await remove("Annonce");
    await page.getByRole("heading", { name: "Nouveau message planifié" }).waitFor();
    expect(await page.getByLabel("Nom de la planification").inputValue()).toBe("Annonce du soir");
    expect(await page.getByLabel("Prochaine exécution UTC").inputValue()).toBe("2030-01-01T08:00");
    await page.getByRole("button", { name: "Enregistrer la planification" }).click();
    await page.locator(".toast", { hasText: "Planification enregistrée." }).waitFor();
    const [saved] = await engineRequests(page, "saveSchedule");
    expect(saved!.schedule).toEqual({ ...listed(SCHEDULE_ID, "Annonce du soir"), id: undefined, kind: "message" });
    await page.close();
  });

  it("a schedule that a delete from an earlier visit removes is no longer edited", async () => {
    const page = await openAutomation({ schedules: [listed(SCHEDULE_ID, "Annonce")], held: ["deleteSchedule"] });
    const row = page.locator(".automation-row", { hasText: "Annonce" });
    await page.getByRole("tab", { name: "Planification" }).click();
    await row.getByRole("button", { name: "Supprimer" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Supprimer" }).click();
    await page.locator("nav a[href='/logs']").click();
    await page.locator("nav a[href='/automation']").click();
    await page.getByRole("tab", { name: "Planification" }).click();
    await row.getByRole("button", { name: "Modifier" }).click();
    await page.getByLabel("Nom de la planification").fill("Annonce du soir");

    await scripted(page, `window.__engine.release("deleteSchedule")`);
    await row.waitFor({ state: "detached" });
    await page.getByRole("heading", { name: "Nouveau message planifié" }).waitFor();
    expect(await page.getByLabel("Nom de la planification").inputValue()).toBe("Annonce du soir");
    await page.close();
  });

  it("changing the server clears the edited schedule and its channel but keeps the other fields", async () => {
    const page = await openAutomation({
      schedules: [
        {
          id: SCHEDULE_ID,
          name: "Annonce",
          channelId: GENERAL,
          text: "Bonjour",
          nextAt: "2030-01-01T08:00:00.000Z",
          intervalMinutes: 0,
          enabled: true,
        },
      ],
    });
    await page.getByRole("tab", { name: "Planification" }).click();
    await page.getByRole("button", { name: "Modifier" }).click();
    await page.getByRole("heading", { name: "Modifier une planification" }).waitFor();
    await choose(page, "Serveur des automatismes", "Autre serveur");
    await page.getByRole("heading", { name: "Nouveau message planifié" }).waitFor();
    expect(await page.getByRole("combobox", { name: "Salon planifié" }).textContent()).toBe("Choisir un salon");
    expect(await page.getByLabel("Nom de la planification").inputValue()).toBe("Annonce");
    expect(await page.getByLabel("Prochaine exécution UTC").inputValue()).toBe("2030-01-01T08:00");
    expect(await page.getByRole("tab", { name: "Planification" }).getAttribute("aria-selected")).toBe("true");
    await page.close();
  });
});
