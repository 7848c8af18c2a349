import { describe, expect, it } from "vitest";
import {
  DAMAGED_RECORD,
  DAMAGED_VERSION,
  defaultModulesConfig,
  defaultTicketConfig,
  starterWorkflow,
} from "@vorlane/model";
import { openInterface, sessionForThisFile } from "../support/browser";
import { connectedTo, GENERAL, GUILD, TEST_SERVER } from "../support/fixtures";
import type { EngineSeed } from "../support/scripted-engine";

// The session fails the file on any script error: an interface ended by what it was sent fails here.
const session = sessionForThisFile();

const bridge = connectedTo(TEST_SERVER);
const guildData = { channels: [{ id: GENERAL, name: "general" }], roles: [], memberEvents: true };

/** What a flipped bit, or a document changed into another shape, leaves of a stored command. */
const DAMAGED_WHERE_LISTED: unknown[] = [
  null,
  { ...starterWorkflow(), nodes: {} },
  { ...starterWorkflow(), name: { text: "bonjour" } },
];
const DAMAGED_DOCUMENTS: unknown[] = [
  ...DAMAGED_WHERE_LISTED,
  // Named and holding blocks, as far as a list reads it, but its links gone.
  { ...starterWorkflow(), edges: undefined },
];

const commandId = (index: number) => `10000000-0000-4000-8000-00000000000${index}`;

/** A page of the test server, remembered as the last one chosen. */
async function openOnServer(path: string, engine: EngineSeed) {
  const page = await openInterface(session, { path, bridge, engine: { guildData, ...engine } });
  await page.evaluate((id) => localStorage.setItem("vorlane:lastCommandGuild", id), GUILD);
  await page.reload();
  await page.locator(".app-shell").waitFor();
  return page;
}

describe("stored records damaged on disk", () => {
  it("lists the intact commands and reusable blocks beside damaged ones, and works with them", async () => {
    const intact = { ...starterWorkflow(), name: "intacte" };
    const page = await openOnServer("/commands", {
      workflows: [
        ...DAMAGED_DOCUMENTS.map((draft, index) => ({ id: commandId(index), draft })),
        { id: commandId(5), draft: intact, published: DAMAGED_DOCUMENTS[1], publishedRevision: 1 },
        { id: commandId(6), draft: intact },
      ],
      compositions: [...DAMAGED_DOCUMENTS, starterWorkflow()].map((document, index) => ({
        id: `00000000-0000-4000-9000-00000000000${index}`,
        name: `modèle ${index}`,
        revision: 1,
        document,
        updatedAt: "2026-12-01T09:00:00.000Z",
      })),
    });
    const rows = page.locator(".workflow-row");
    await rows.first().waitFor();
    expect(await rows.locator("h3").allTextContents()).toEqual(["/intacte"]);
    expect(await page.locator(".section-heading .muted").textContent()).toBe("1 sur ce serveur");

    await rows.getByRole("button", { name: "Ouvrir l’éditeur" }).click();
    await page.locator(".react-flow__node").nth(1).waitFor();
    await page.getByRole("button", { name: "Réutiliser" }).click();
    const library = page.getByRole("dialog", { name: "Bibliothèque de blocs réutilisables" });
    await library.getByRole("button", { name: "Insérer modèle 4" }).waitFor();
    expect(await library.getByRole("button", { name: /^Insérer/ }).allTextContents()).toEqual(["Insérer modèle 4"]);
    await library.getByRole("button", { name: "Insérer modèle 4" }).click();
    await expect.poll(() => page.locator(".react-flow__node").count()).toBe(3);
    await page.close();
  });

  it("lists the damaged versions as such, with nothing to show or restore, and the intact one usable", async () => {
    const page = await openOnServer("/commands", {
      workflows: [{ id: commandId(1), versions: [...DAMAGED_WHERE_LISTED, starterWorkflow()] }],
    });
    await page.getByRole("button", { name: "Ouvrir l’éditeur" }).click();
    await page.getByRole("button", { name: "Historique" }).click();
    const history = page.getByRole("dialog", { name: "Historique de /bonjour" });
    const entries = history.locator(".history-versions article");
    await entries.first().waitFor();
    expect(await entries.locator("strong").allTextContents()).toEqual([
      "Version 4 · /bonjour",
      "Version 3",
      "Version 2",
      "Version 1",
    ]);
    for (const damaged of await entries.filter({ hasNotText: "/bonjour" }).all()) {
      expect(await damaged.locator("p").nth(1).textContent()).toBe(DAMAGED_VERSION);
    }
    expect(await history.getByRole("button", { name: /^(Visualiser|Restaurer) v/ }).allTextContents()).toEqual([
      "Visualiser v4",
      "Restaurer v4",
    ]);
    await history.getByRole("button", { name: "Visualiser v4" }).click();
    await page.getByRole("dialog", { name: "Aperçu interactif" }).waitFor();
    await page.close();
  });

  it("shows settings that cannot be read as a failed load, and lists the intact schedules", async () => {
    const schedule = (index: number, name: unknown) => ({
      id: `00000000-0000-4000-8000-00000000000${index}`,
      name,
      channelId: GENERAL,
      text: "Bonjour",
      nextAt: "2030-01-01T08:00:00.000Z",
      intervalMinutes: 0,
      enabled: true,
    });
    const page = await openOnServer("/automation", {
      tickets: { ...defaultTicketConfig, supportRoleIds: null },
      schedules: [schedule(1, { text: "Annonce" }), schedule(2, "Rappel")],
      modules: { ...defaultModulesConfig(), welcome: null },
    });
    await page.getByRole("alert").filter({ hasText: DAMAGED_RECORD }).waitFor();
    expect(await page.getByRole("button", { name: "Enregistrer les tickets" }).count()).toBe(0);
    await page.getByRole("tab", { name: "Planification" }).click();
    await page.locator(".automation-row").first().waitFor();
    expect(await page.locator(".automation-row strong").allTextContents()).toEqual(["Rappel · Active"]);

    await page.locator("nav a[href='/modules']").click();
    await page.getByRole("combobox", { name: "Serveur de configuration" }).click();
    await page.getByRole("option", { name: TEST_SERVER.name }).click();
    await page.getByRole("alert").filter({ hasText: DAMAGED_RECORD }).waitFor();
    expect(await page.locator(".module-grid").count()).toBe(0);
    await page.close();
  });
});
