import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { defaultModulesConfig, JSON_TOO_DEEP } from "@vorlane/model";
import { engineRequests, openInterface, sessionForThisFile } from "../support/browser";
import { connectedTo, GENERAL, GUILD, OTHER_SERVER, TEST_SERVER } from "../support/fixtures";
import type { EngineSeed } from "../support/scripted-engine";

const session = sessionForThisFile();

const CONNECTED = connectedTo(TEST_SERVER, OTHER_SERVER);
const GUILD_DATA = {
  channels: [{ id: GENERAL, name: "general" }],
  roles: [{ id: "300000000000000020", name: "Membre", assignable: true }],
  memberEvents: true,
};

/** The modules page with the test server chosen and its settings loaded. */
async function openModules(engine: EngineSeed = {}) {
  const page = await openInterface(session, {
    path: "/modules",
    bridge: CONNECTED,
    engine: { guildData: GUILD_DATA, modules: defaultModulesConfig(), ...engine },
  });
  await chooseServer(page, "Serveur de test");
  await page.locator(".module-grid").waitFor();
  return page;
}

async function chooseServer(page: Page, name: string) {
  await page.getByRole("combobox", { name: "Serveur de configuration" }).click();
  await page.getByRole("option", { name }).click();
}

const saveButton = (page: Page) => page.locator(".module-toolbar button.primary");

describe("modules page", () => {
  it("refuses an enabled welcome without channel, then saves the normalised document", async () => {
    const page = await openModules();
    expect(await saveButton(page).textContent()).toBe("Enregistrer");
    await page.getByRole("switch", { name: "Activer Bienvenue" }).click();
    expect(await saveButton(page).textContent()).toBe("Enregistrer les changements");
    await saveButton(page).click();
    await page.locator(".toast", { hasText: "Choisissez un salon pour ce module." }).waitFor();
    expect(await engineRequests(page, "saveModules")).toEqual([]);

    await page.getByRole("combobox", { name: "Salon Discord" }).first().click();
    await page.getByRole("option", { name: "#general" }).click();
    await saveButton(page).click();
    await page.locator(".toast", { hasText: "Modules enregistrés dans SQLite et appliqués au serveur." }).waitFor();
    expect(await saveButton(page).textContent()).toBe("Enregistrer");
    const expected = defaultModulesConfig();
    expected.welcome = { ...expected.welcome, enabled: true, channelId: GENERAL };
    expect(await engineRequests(page, "saveModules")).toEqual([
      { action: "saveModules", guildId: GUILD, config: expected },
    ]);
    await page.close();
  });

  it("publishes the rules only once saved, and shows the Server Members notice", async () => {
    const page = await openModules({ guildData: { ...GUILD_DATA, memberEvents: false } });
    await page
      .getByText("Bienvenue, départ et auto-rôle nécessitent l’intent Server Members.", { exact: false })
      .waitFor();
    const publish = page.getByRole("button", { name: "Publier / actualiser le règlement" });
    expect(await publish.isDisabled()).toBe(true);
    await page.getByRole("switch", { name: "Activer Règlement" }).click();
    expect(await publish.isDisabled()).toBe(true);
    await page
      .locator(".module-panel", { hasText: "Règlement" })
      .getByRole("combobox", { name: "Salon Discord" })
      .click();
    await page.getByRole("option", { name: "#general" }).click();
    await saveButton(page).click();
    await page.locator(".toast", { hasText: "Modules enregistrés" }).waitFor();
    await publish.click();
    await page.locator(".toast", { hasText: "Règlement publié sur Discord." }).waitFor();
    expect(await engineRequests(page, "publishRules")).toEqual([{ action: "publishRules", guildId: GUILD }]);
    await page.close();
  });

  it("adds, limits and removes rules buttons; an empty list cannot be saved while buttons are on", async () => {
    const rules = defaultModulesConfig().rules;
    const buttons = Array.from({ length: 24 }, (_, i) => ({ id: `b${i}`, label: `Bouton ${i}`, style: "primary" }));
    const page = await openModules({ modules: { ...defaultModulesConfig(), rules: { ...rules, buttons } } });
    const add = page.getByRole("button", { name: "Ajouter un bouton au règlement" });
    await add.click();
    expect(await page.locator(".rules-button-editor").count()).toBe(25);
    expect(await add.isDisabled()).toBe(true);
    expect(await page.getByLabel("Libellé du bouton 25").inputValue()).toBe("Accepter");
    expect(await page.getByRole("combobox", { name: "Couleur du bouton 25" }).textContent()).toBe("Vert");
    await page.getByRole("button", { name: "Retirer le bouton 1", exact: true }).click();
    expect(await add.isEnabled()).toBe(true);

    for (let n = 24; n >= 1; n--)
      await page.getByRole("button", { name: `Retirer le bouton ${n}`, exact: true }).click();
    await saveButton(page).click();
    await page.locator(".toast", { hasText: "Ajoutez au moins un bouton ou désactivez les boutons." }).waitFor();
    await page.getByText("Ajouter des boutons au règlement").click();
    expect(await page.locator(".rules-button-editor").count()).toBe(0);
    await saveButton(page).click();
    await page.locator(".toast", { hasText: "Modules enregistrés" }).waitFor();
    const [saved] = await engineRequests(page, "saveModules");
    expect((saved!.config as { rules: unknown }).rules).toMatchObject({ buttonsEnabled: false, buttons: [] });
    const stored = (await page.evaluate(
      () => (window as unknown as { __engine: { modules: unknown } }).__engine.modules,
    )) as never;
    expect(stored).toEqual(saved!.config);
    await page.close();
  });

  it("imports a file only within 256 KiB, nested as a backup can be, and after confirmation", async () => {
    const page = await openModules();
    const backup = { modules: { ...defaultModulesConfig(), moderation: { enabled: true, logChannelId: GENERAL } } };
    const text = JSON.stringify(backup);
    const file = (size: number) => ({
      name: "sauvegarde.json",
      mimeType: "application/json",
      buffer: Buffer.concat([Buffer.from(text), Buffer.alloc(size - Buffer.byteLength(text), " ")]),
    });
    const picker = page.locator("input[type=file]");

    await picker.setInputFiles(file(262_145));
    await page.locator(".toast", { hasText: "Sauvegarde trop volumineuse (256 Ko maximum)." }).waitFor();
    expect(await page.getByRole("alertdialog").count()).toBe(0);

    const deep = `{"modules":${"[".repeat(100_000)}${"]".repeat(100_000)}}`;
    await picker.setInputFiles({ name: "profonde.json", mimeType: "application/json", buffer: Buffer.from(deep) });
    await page.locator(".toast", { hasText: JSON_TOO_DEEP }).waitFor();
    expect(await page.getByRole("alertdialog").count()).toBe(0);

    await picker.setInputFiles(file(262_144));
    const dialog = page.getByRole("alertdialog", { name: "Restaurer cette sauvegarde ?" });
    await dialog.getByRole("button", { name: "Annuler" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await engineRequests(page, "importGuild")).toEqual([]);

    await picker.setInputFiles(file(262_144));
    await dialog.getByRole("button", { name: "Restaurer" }).click();
    await page.locator(".toast", { hasText: "Sauvegarde restaurée et modules appliqués." }).waitFor();
    expect(await engineRequests(page, "importGuild")).toEqual([{ action: "importGuild", guildId: GUILD, backup }]);
    expect(await page.getByRole("switch", { name: "Activer Modération" }).getAttribute("aria-checked")).toBe("true");
    expect(await saveButton(page).textContent()).toBe("Enregistrer");
    await page.close();
  });

  // Moderation switched on, then stored in one of the page's two ways; the reload of a return visit is held.
  const storedSettings = [
    {
      way: "a save",
      store: async (page: Page) => {
        await page.getByRole("switch", { name: "Activer Modération" }).click();
        await saveButton(page).click();
        await page.locator(".toast", { hasText: "Modules enregistrés" }).waitFor();
      },
    },
    {
      way: "an import",
      store: async (page: Page) => {
        const backup = { modules: { ...defaultModulesConfig(), moderation: { enabled: true, logChannelId: "" } } };
        await page.locator("input[type=file]").setInputFiles({
          name: "sauvegarde.json",
          mimeType: "application/json",
          buffer: Buffer.from(JSON.stringify(backup)),
        });
        await page.getByRole("alertdialog").getByRole("button", { name: "Restaurer" }).click();
        await page.locator(".toast", { hasText: "Sauvegarde restaurée" }).waitFor();
      },
    },
  ];

  it.each(storedSettings)(
    "starts a return visit from what $way stored, so that a save sends it again",
    async ({ store }) => {
      const page = await openModules();
      await store(page);
      await page.evaluate(() =>
        (window as unknown as { __engine: { hold: (a: string) => void } }).__engine.hold("loadModules"),
      );
      await page.locator("nav a[href='/logs']").click();
      await page.waitForURL(/\/logs$/);
      await page.locator("nav a[href='/modules']").click();
      await chooseServer(page, "Serveur de test");
      await page.locator(".module-grid").waitFor();
      expect(await page.getByRole("switch", { name: "Activer Modération" }).getAttribute("aria-checked")).toBe("true");
      const before = (await engineRequests(page, "saveModules")).length;
      await saveButton(page).click();
      await expect.poll(async () => (await engineRequests(page, "saveModules")).length).toBe(before + 1);
      const resent = (await engineRequests(page, "saveModules")).at(-1)!;
      expect((resent.config as { moderation: { enabled: boolean } }).moderation.enabled).toBe(true);
      await page.close();
    },
  );

  it("asks before leaving unsaved edits for another server; without edits it switches and clears the export", async () => {
    const page = await openModules({ exportGuild: { version: 1, modules: {} } });
    await page.getByRole("button", { name: "Afficher l’export JSON" }).click();
    const exportField = page.getByLabel("Export JSON sans secrets");
    await expect.poll(() => exportField.inputValue()).toBe('{\n  "version": 1,\n  "modules": {}\n}');

    await page.getByRole("switch", { name: "Activer Départ" }).click();
    await chooseServer(page, "Autre serveur");
    const dialog = page.getByRole("alertdialog", { name: "Changer de serveur ?" });
    await dialog.getByRole("button", { name: "Annuler" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await page.getByRole("combobox", { name: "Serveur de configuration" }).textContent()).toBe(
      "Serveur de test",
    );
    expect(await page.getByRole("switch", { name: "Activer Départ" }).getAttribute("aria-checked")).toBe("true");

    await chooseServer(page, "Autre serveur");
    await dialog.getByRole("button", { name: "Changer de serveur" }).click();
    await expect.poll(() => engineRequests(page, "loadModules")).toHaveLength(2);
    expect(await page.getByRole("switch", { name: "Activer Départ" }).getAttribute("aria-checked")).toBe("false");
    expect(await exportField.count()).toBe(0);

    await page.getByRole("combobox", { name: "Serveur de configuration" }).click();
    await page.getByRole("option", { name: "Sélectionnez votre serveur" }).click();
    await page.getByRole("heading", { name: "Choisissez un serveur" }).waitFor();
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await page.close();
  });

  it("shows a failed load as an alert, and an engine refusal as a toast keeping the edits", async () => {
    const failed = await openInterface(session, {
      path: "/modules",
      bridge: CONNECTED,
      engine: { guildData: GUILD_DATA, refusals: { loadModules: "Lecture des modules impossible." } },
    });
    await chooseServer(failed, "Serveur de test");
    await failed.locator(".info-box[role=alert]", { hasText: "Lecture des modules impossible." }).waitFor();
    await failed.close();

    const page = await openModules({ refusals: { saveModules: "Module refusé par le moteur." } });
    await page.getByRole("switch", { name: "Activer Modération" }).click();
    await saveButton(page).click();
    await page.locator(".toast", { hasText: "Module refusé par le moteur." }).waitFor();
    expect(await saveButton(page).textContent()).toBe("Enregistrer les changements");
    await page.close();
  });
});
