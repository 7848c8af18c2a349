import { describe, expect, it } from "vitest";
import { openInterface, recordedCalls, scripted, sessionForThisFile } from "../support/browser";

const session = sessionForThisFile();

const STORED = {
  applicationId: "123456789012345678",
  guildId: "987654321098765432",
  memberEvents: false,
  minimizeToTray: false,
};

describe("bot page", () => {
  it("refuses a malformed application id in the page, without calling the program", async () => {
    const page = await openInterface(session, { path: "/bot", bridge: {} });
    await page.getByPlaceholder("Identifiant de l’application Discord").fill("12ab");
    await page.getByPlaceholder("Coller le token du bot").fill("x".repeat(30));
    await page.getByRole("button", { name: "Enregistrer en sécurité" }).click();
    await page.locator(".toast", { hasText: "Identifiant Discord invalide (17 à 20 chiffres)." }).waitFor();
    expect(await recordedCalls(page, "save_config")).toEqual([]);
    await page.close();
  });

  it("saves a trimmed id with the saved values carried over, keeping the stored token when the field is blank", async () => {
    const page = await openInterface(session, {
      path: "/bot",
      bridge: { configs: { legacy: STORED }, tokens: ["legacy"] },
    });
    const idField = page.getByPlaceholder("Identifiant de l’application Discord");
    await expect.poll(() => idField.inputValue()).toBe(STORED.applicationId);
    await idField.fill("  11111111111111111  ");
    await page.getByPlaceholder("•••••••• · Remplacer le token").fill("   ");
    await page.getByText("Activer les événements Server Members").click();
    await page.getByRole("button", { name: "Enregistrer en sécurité" }).click();
    await page
      .locator(".toast", { hasText: "Configuration enregistrée. Le token reste dans le coffre Windows." })
      .waitFor();
    expect((await recordedCalls(page, "save_config")).map((call) => call.args)).toEqual([
      {
        botId: "legacy",
        config: {
          applicationId: "11111111111111111",
          guildId: STORED.guildId,
          minimizeToTray: false,
          memberEvents: true,
        },
        token: null,
      },
    ]);
    await expect.poll(async () => (await recordedCalls(page, "load_config")).length).toBe(2);
    await page.close();
  });

  it("shows the program's refusal unchanged and keeps what was typed", async () => {
    const page = await openInterface(session, { path: "/bot", bridge: {} });
    await page.getByPlaceholder("Identifiant de l’application Discord").fill("123456789012345678");
    await page.getByPlaceholder("Coller le token du bot").fill("abc");
    await page.getByRole("button", { name: "Enregistrer en sécurité" }).click();
    await page.locator(".toast", { hasText: "Format du token invalide." }).waitFor();
    expect(await page.getByPlaceholder("Coller le token du bot").inputValue()).toBe("abc");
    await page.close();
  });

  it("offers no save over a configuration that failed to load, until a later visit loads it", async () => {
    const page = await openInterface(session, {
      path: "/bot",
      bridge: { configs: { legacy: STORED }, tokens: ["legacy"], refusals: { load_config: "Stockage indisponible." } },
    });
    await page.getByRole("alert").filter({ hasText: "Stockage indisponible." }).waitFor();
    expect(await page.getByPlaceholder("Identifiant de l’application Discord").isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Enregistrer en sécurité" }).isDisabled()).toBe(true);

    await scripted(page, `s.refuse("load_config", null)`);
    await page.locator("nav a[href='/settings']").click();
    await page.locator("nav a[href='/bot']").click();
    const idField = page.getByPlaceholder("Identifiant de l’application Discord");
    await expect.poll(() => idField.inputValue()).toBe(STORED.applicationId);
    await page.getByRole("button", { name: "Enregistrer en sécurité" }).click();
    await page.locator(".toast", { hasText: "Configuration enregistrée." }).waitFor();
    expect((await recordedCalls(page, "save_config")).map((call) => call.args!.config)).toEqual([STORED]);
    await page.close();
  });

  it.each(["Stockage indisponible.", "Lecture impossible.", "Configuration invalide."])(
    "keeps the form locked over a failure that may pass, whatever its sentence: %s",
    async (refusal) => {
      const page = await openInterface(session, {
        path: "/bot",
        bridge: { configs: { legacy: STORED }, tokens: ["legacy"], refusals: { load_config: refusal } },
      });
      await page.getByRole("alert").filter({ hasText: refusal }).waitFor();
      await page.getByRole("button", { name: "Actualiser" }).waitFor();
      expect(await page.getByPlaceholder("Identifiant de l’application Discord").isDisabled()).toBe(true);
      expect(await page.getByRole("button", { name: "Enregistrer en sécurité" }).isDisabled()).toBe(true);
      await page.close();
    },
  );

  it("opens the form on its defaults over a row that cannot be read, and offers the load again after a failure that may pass", async () => {
    const unreadable = await openInterface(session, {
      path: "/bot",
      bridge: { tokens: ["legacy"], refusals: { load_config: { error: "Configuration invalide.", lasting: true } } },
    });
    await unreadable.getByRole("alert").filter({ hasText: "Configuration invalide." }).waitFor();
    const unreadableId = unreadable.getByPlaceholder("Identifiant de l’application Discord");
    await expect.poll(() => unreadableId.isEnabled()).toBe(true);
    expect(await unreadableId.inputValue()).toBe("");
    expect(await unreadable.getByRole("button", { name: "Actualiser" }).count()).toBe(0);
    await unreadableId.fill(STORED.applicationId);
    await unreadable.getByPlaceholder("Coller le token du bot").fill("x".repeat(30));
    await unreadable.getByRole("button", { name: "Enregistrer en sécurité" }).click();
    await unreadable.locator(".toast", { hasText: "Configuration enregistrée." }).waitFor();
    expect((await recordedCalls(unreadable, "save_config")).map((call) => call.args!.config)).toEqual([
      { applicationId: STORED.applicationId, guildId: "", minimizeToTray: true, memberEvents: false },
    ]);
    await unreadable.close();

    const page = await openInterface(session, {
      path: "/bot",
      bridge: {
        configs: { legacy: STORED },
        tokens: ["legacy"],
        held: ["load_config"],
        refusals: { load_config: "Stockage indisponible." },
      },
    });
    const idField = page.getByPlaceholder("Identifiant de l’application Discord");
    await idField.waitFor();
    expect(await idField.isDisabled()).toBe(true);
    await scripted(page, `s.release("load_config")`);
    await page.getByRole("alert").filter({ hasText: "Stockage indisponible." }).waitFor();
    expect(await idField.isDisabled()).toBe(true);
    await scripted(page, `s.refuse("load_config", null)`);
    await page.getByRole("button", { name: "Actualiser" }).click();
    await expect.poll(() => idField.inputValue()).toBe(STORED.applicationId);
    expect(await idField.isEnabled()).toBe(true);
    expect(await page.getByRole("alert").count()).toBe(0);
    await page.close();

    // The offer to load again is the interface's own refresh, in the user's language.
    const english = await openInterface(session, {
      path: "/bot",
      bridge: {
        preferences: { language: "en", minimizeToTray: true, startWithWindows: false, autoStartBot: false },
        refusals: { load_config: "Stockage indisponible." },
      },
    });
    await english.getByRole("alert").filter({ hasText: "Stockage indisponible." }).waitFor();
    await english.getByRole("button", { name: "Refresh", exact: true }).waitFor();
    await english.close();
  });

  it("shows what a save stored when the reload after it fails, and a later save keeps it", async () => {
    const page = await openInterface(session, {
      path: "/bot",
      bridge: { configs: { legacy: STORED }, tokens: ["legacy"] },
    });
    const idField = page.getByPlaceholder("Identifiant de l’application Discord");
    await expect.poll(() => idField.inputValue()).toBe(STORED.applicationId);
    await idField.fill("11111111111111111");
    await scripted(page, `s.refuse("load_config", "Stockage indisponible.")`);
    const save = page.getByRole("button", { name: "Enregistrer en sécurité" });
    await save.click();
    await page.locator(".toast", { hasText: "Configuration enregistrée." }).waitFor();
    await expect.poll(async () => (await recordedCalls(page, "load_config")).length).toBe(2);

    await page.locator("nav a[href='/settings']").click();
    await page.locator("nav a[href='/bot']").click();
    await expect.poll(() => save.isEnabled()).toBe(true);
    expect(await idField.inputValue()).toBe("11111111111111111");
    await save.click();
    await expect.poll(async () => (await recordedCalls(page, "save_config")).length).toBe(2);
    const stored = { ...STORED, applicationId: "11111111111111111" };
    expect((await recordedCalls(page, "save_config")).map((call) => call.args!.config)).toEqual([stored, stored]);
    await page.close();
  });

  it("locks the form while connected and offers stop and restart", async () => {
    const page = await openInterface(session, {
      path: "/bot",
      bridge: { configs: { legacy: STORED }, tokens: ["legacy"] },
    });
    await page.getByRole("button", { name: "Tester et démarrer" }).click();
    await page.locator(".identity", { hasText: "Garde du Fort" }).waitFor();
    expect(await page.getByPlaceholder("Identifiant de l’application Discord").isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Tester et démarrer" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Redémarrer" }).click();
    await expect
      .poll(async () =>
        (await recordedCalls(page, "runtime_action")).map((call) => call.args!.action).filter((a) => a !== "status"),
      )
      .toEqual(["start", "stop", "start"]);
    await expect.poll(() => page.locator("main p.muted").textContent()).toBe("État réel : Connecté");
    await page.close();
  });
});

describe("settings page", () => {
  it("switches the language to English, sending all four preferences", async () => {
    const page = await openInterface(session, { path: "/settings", bridge: {} });
    await page.getByRole("combobox", { name: "Langue de l’application" }).click();
    await page.getByRole("option", { name: "Anglais (bêta)" }).click();
    await page.locator(".toast", { hasText: "Preference saved." }).waitFor();
    expect((await recordedCalls(page, "save_preferences")).map((call) => call.args)).toEqual([
      {
        botId: "legacy",
        preferences: { language: "en", minimizeToTray: true, startWithWindows: false, autoStartBot: false },
      },
    ]);
    expect(await page.locator("main h1").textContent()).toBe("Settings");
    expect(await page.locator(".sidebar nav a").first().textContent()).toBe("Overview");
    expect(
      await page.evaluate(() => [document.documentElement.lang, localStorage.getItem("vorlane:language")]),
    ).toEqual(["en", "en"]);
    await page.close();
  });

  it("starts in the stored language and follows the program's preference once it answers", async () => {
    const page = await openInterface(session, { path: "/settings", bridge: {} });
    await page.evaluate(() => localStorage.setItem("vorlane:language", "en"));
    await page.reload();
    await page.locator(".breadcrumb strong", { hasText: "Paramètres" }).waitFor();
    expect(await page.evaluate(() => localStorage.getItem("vorlane:language"))).toBe("fr");
    await page.close();
  });

  it("keeps the auto-start switch disabled without a stored token, and saves a switch", async () => {
    const page = await openInterface(session, { path: "/settings", bridge: { configs: { legacy: STORED } } });
    const autoStart = page.getByRole("switch", { name: "Démarrer automatiquement ce bot" });
    const tray = page.getByRole("switch", { name: "Continuer en arrière-plan" });
    await expect.poll(() => tray.isEnabled()).toBe(true);
    expect(await autoStart.isDisabled()).toBe(true);
    await tray.click();
    await page.locator(".toast", { hasText: "Préférence enregistrée." }).waitFor();
    expect(await tray.getAttribute("aria-checked")).toBe("false");
    await page.close();
  });

  it("lists backups and restores one only after confirmation", async () => {
    const page = await openInterface(session, {
      path: "/settings",
      bridge: {
        backups: [
          { createdAt: Date.UTC(2026, 11, 1, 9, 30), files: 3, id: "b-2" },
          { createdAt: Date.UTC(2026, 10, 30, 9, 30), files: 2, id: "b-1" },
        ],
        restoreResult: "Restauration appliquée.",
      },
    });
    await page.getByRole("status").filter({ hasText: "Restauration appliquée." }).waitFor();
    expect(await page.locator(".automation-row p").allTextContents()).toEqual([
      "3 fichier(s) SQLite",
      "2 fichier(s) SQLite",
    ]);
    const restoreButtons = page.getByRole("button", { name: "Restaurer la sauvegarde" });
    await restoreButtons.first().click();
    const dialog = page.getByRole("alertdialog", { name: "Restaurer cette sauvegarde ?" });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => restoreButtons.first().isEnabled()).toBe(true);
    expect(await recordedCalls(page, "restore_backup")).toEqual([]);

    await restoreButtons.nth(1).click();
    await dialog.getByRole("button", { name: "Restaurer et redémarrer" }).click();
    await expect
      .poll(() => recordedCalls(page, "restore_backup"))
      .toEqual([{ name: "restore_backup", args: { botId: "legacy", id: "b-1" } }]);
    expect(await restoreButtons.first().isDisabled()).toBe(true);
    await page.close();
  });

  it("offers no save of backup settings that failed to load, until an action loads them", async () => {
    const page = await openInterface(session, {
      path: "/settings",
      bridge: { refusals: { backup_status: "Dossier inaccessible." } },
    });
    await page.getByRole("alert").filter({ hasText: "Dossier inaccessible." }).waitFor();
    const save = page.getByRole("button", { name: "Enregistrer les sauvegardes" });
    for (const control of [save, page.getByLabel("Intervalle de sauvegarde"), page.getByRole("checkbox")]) {
      expect(await control.isDisabled()).toBe(true);
    }
    await scripted(page, `s.refuse("backup_status", null)`);
    await page.getByRole("button", { name: "Sauvegarder maintenant" }).click();
    await page.locator(".automation-row").waitFor();
    await expect.poll(() => save.isEnabled()).toBe(true);
    expect(await page.getByRole("alert").count()).toBe(0);
    await page.close();
  });

  it("shows the backup settings that a save stored when reading them back fails", async () => {
    const page = await openInterface(session, { path: "/settings", bridge: {} });
    const interval = page.getByLabel("Intervalle de sauvegarde");
    const save = page.getByRole("button", { name: "Enregistrer les sauvegardes" });
    await expect.poll(() => save.isEnabled()).toBe(true);
    await interval.fill("6");
    await scripted(page, `s.refuse("backup_status", "Dossier inaccessible.")`);
    await save.click();
    await page.locator(".toast", { hasText: "Réglages de sauvegarde enregistrés." }).waitFor();

    await page.locator("nav a[href='/bot']").click();
    await page.locator("nav a[href='/settings']").click();
    await expect.poll(async () => (await recordedCalls(page, "backup_status")).length).toBe(3);
    await page.getByRole("alert").filter({ hasText: "Dossier inaccessible." }).waitFor();
    expect(await interval.inputValue()).toBe("6");
    await page.close();
  });

  it("saves backup settings and backs up now, refreshing the list; a refusal is toasted", async () => {
    const page = await openInterface(session, { path: "/settings", bridge: {} });
    await page.getByLabel("Intervalle de sauvegarde").fill("6");
    await page.getByText("Activer les sauvegardes automatiques").click();
    await page.getByRole("button", { name: "Enregistrer les sauvegardes" }).click();
    await page.locator(".toast", { hasText: "Réglages de sauvegarde enregistrés." }).waitFor();
    expect((await recordedCalls(page, "save_backup_settings")).at(-1)!.args).toEqual({
      botId: "legacy",
      settings: { enabled: true, intervalHours: 6, retention: 10 },
    });
    await page.getByRole("button", { name: "Sauvegarder maintenant" }).click();
    await page.locator(".toast", { hasText: "Sauvegarde SQLite créée et vérifiée." }).waitFor();
    await page.locator(".automation-row").waitFor();
    await scripted(page, `s.refuse("create_backup", "Une sauvegarde est déjà en cours.")`);
    await page.getByRole("button", { name: "Sauvegarder maintenant" }).click();
    await page.locator(".toast", { hasText: "Une sauvegarde est déjà en cours." }).waitFor();
    await page.close();
  });
});
