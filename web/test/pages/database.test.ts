import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { engineControl, engineRequests, openInterface, sessionForThisFile } from "../support/browser";
import { connectedTo, GUILD, MEMBER, TEST_SERVER } from "../support/fixtures";
import type { EngineSeed } from "../support/scripted-engine";

const session = sessionForThisFile();

const CONNECTED = connectedTo(TEST_SERVER);

function openDatabase(engine: EngineSeed) {
  return openInterface(session, { path: "/database", bridge: CONNECTED, engine });
}

describe("database page", () => {
  it("asks for a running bot first, and keeps Déconnecter disabled while no file is connected", async () => {
    const stopped = await openInterface(session, { path: "/database", bridge: {}, engine: {} });
    await stopped.getByRole("heading", { name: "Connectez le bot pour gérer sa base locale" }).waitFor();
    expect(await stopped.getByRole("combobox", { name: "Serveur des données" }).isDisabled()).toBe(true);
    await stopped.close();

    const page = await openDatabase({});
    await page.locator(".status-badge", { hasText: "Non connectée" }).waitFor();
    expect(await page.getByRole("button", { name: "Déconnecter" }).isDisabled()).toBe(true);
    expect(await page.getByRole("heading", { name: "Valeurs du serveur" }).count()).toBe(0);
    await page.close();
  });

  it("connects a managed database, then shows its path and the values panel", async () => {
    const page = await openDatabase({});
    await page.getByRole("button", { name: "Utiliser une base dédiée à ce bot" }).click();
    await page.locator(".toast", { hasText: "Connexion SQLite locale vérifiée et enregistrée." }).waitFor();
    await page.locator(".status-badge.success", { hasText: "Connexion vérifiée" }).waitFor();
    expect(await page.locator(".database-path code").textContent()).toBe(
      "/data/app.vorlane.client/databases/bot.sqlite",
    );
    expect(await page.getByLabel("Chemin du fichier SQLite").inputValue()).toBe(
      "/data/app.vorlane.client/databases/bot.sqlite",
    );
    expect(await engineRequests(page, "connectDatabase")).toEqual([
      { action: "connectDatabase", guildId: GUILD, mode: "managed" },
    ]);
    await page.getByRole("heading", { name: "Valeurs du serveur" }).waitFor();
    await page.close();
  });

  it("shows the engine's refusal of a file as a toast and in the status alert", async () => {
    const page = await openDatabase({ database: { connected: false, connectError: "Fichier SQLite introuvable." } });
    await page.getByLabel("Chemin du fichier SQLite").fill("  /tmp/absent.sqlite ");
    await page.getByRole("button", { name: "Connecter ce fichier" }).click();
    await page.locator(".toast", { hasText: "Fichier SQLite introuvable." }).waitFor();
    await page.locator("p.info-box[role=alert]", { hasText: "Fichier SQLite introuvable." }).waitFor();
    expect(await engineRequests(page, "connectDatabase")).toEqual([
      { action: "connectDatabase", guildId: GUILD, mode: "file", path: "/tmp/absent.sqlite" },
    ]);
    await page.close();
  });

  it("pages 26 values by 25 and goes back to page 1 when the search changes", async () => {
    const values = Array.from({ length: 26 }, (_, i) => ({
      owner: "server",
      key: `cle_${String(i).padStart(2, "0")}`,
      value: String(i),
    }));
    const page = await openDatabase({ database: { connected: true, path: "/data/bot.sqlite", values } });
    const rows = page.locator(".database-table tbody tr");
    const next = page.getByRole("button", { name: "Suivant" });
    await expect.poll(() => rows.count()).toBe(25);
    expect(await page.locator(".section-heading .muted").textContent()).toBe("26 valeur(s)");
    expect(await next.isEnabled()).toBe(true);
    await next.click();
    await expect.poll(() => rows.count()).toBe(1);
    expect(await next.isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Précédent" }).isEnabled()).toBe(true);

    await page.getByLabel("Rechercher une clé").fill("cle_1");
    await expect.poll(() => rows.count()).toBe(10);
    expect(await page.locator(".database-page .button-row > span").textContent()).toBe("Page 1");
    expect((await engineRequests(page, "listDatabaseValues")).at(-1)).toEqual({
      action: "listDatabaseValues",
      guildId: GUILD,
      search: "cle_1",
      page: 1,
    });
    await page.close();
  });

  it("loads a member's value into the form and adds to it, showing the stored result", async () => {
    const page = await openDatabase({
      database: { connected: true, path: "/data/bot.sqlite", values: [{ owner: MEMBER, key: "argent", value: "10" }] },
    });
    await page.getByRole("button", { name: "Charger" }).click();
    expect(await page.getByRole("combobox", { name: "Portée de la donnée" }).textContent()).toBe("Membre");
    expect(await page.getByLabel("Identifiant du membre").inputValue()).toBe(MEMBER);
    expect(await page.getByLabel("Valeur de la donnée").inputValue()).toBe("10");
    await page.getByRole("combobox", { name: "Opération sur la donnée" }).click();
    await page.getByRole("option", { name: "Ajouter un entier" }).click();
    await page.getByLabel("Valeur de la donnée").fill("5");
    await page.getByRole("button", { name: "Appliquer à la base" }).click();
    await page.locator(".toast", { hasText: "Donnée locale enregistrée." }).waitFor();
    expect(await page.getByLabel("Valeur de la donnée").inputValue()).toBe("15");
    await page.locator(".database-table pre", { hasText: "15" }).waitFor();
    expect(await engineRequests(page, "writeDatabaseValue")).toEqual([
      { action: "writeDatabaseValue", guildId: GUILD, owner: MEMBER, key: "argent", operation: "add", value: "5" },
    ]);
    await page.close();
  });

  it("marks the values shown cut or converted, and refuses to load them into the form", async () => {
    const page = await openDatabase({
      database: {
        connected: true,
        path: "/data/bot.sqlite",
        values: [
          { owner: "server", key: "journal", value: `${"x".repeat(1999)}…`, shown: "cut" },
          { owner: "server", key: "photo", value: "X'DEADBEEF'", shown: "converted" },
        ],
      },
    });
    const rows = page.locator(".database-table tbody tr");
    await expect.poll(() => rows.count()).toBe(2);
    expect(await rows.locator(".muted").allTextContents()).toEqual(["Affichée tronquée", "Convertie en texte"]);
    for (const row of [0, 1]) {
      await rows.nth(row).getByRole("button", { name: "Charger" }).click();
      await page
        .locator(".toast", {
          hasText: "Cette valeur est affichée tronquée ou convertie : elle ne peut pas être chargée pour modification.",
        })
        .waitFor();
      expect(await page.getByLabel("Clé de la donnée").inputValue()).toBe("argent");
      expect(await page.getByLabel("Valeur de la donnée").inputValue()).toBe("0");
    }
    await page.close();
  });

  it.each([
    ["", "an empty member id"],
    ["1234567890123456", "a 16-digit member id"],
  ])("refuses %j (%s) before any request", async (memberId) => {
    const page = await openDatabase({ database: { connected: true, path: "/data/bot.sqlite" } });
    await page.getByRole("combobox", { name: "Portée de la donnée" }).click();
    await page.getByRole("option", { name: "Membre" }).click();
    await page.getByLabel("Identifiant du membre").fill(memberId);
    await page.getByRole("button", { name: "Appliquer à la base" }).click();
    await page.locator(".toast", { hasText: "Renseignez l’identifiant Discord du membre." }).waitFor();
    expect(await engineRequests(page, "writeDatabaseValue")).toEqual([]);
    await page.close();
  });

  it("deletes only after confirmation; an engine refusal is toasted and leaves the form", async () => {
    const page = await openDatabase({
      database: { connected: true, path: "/data/bot.sqlite", values: [{ owner: "server", key: "argent", value: "7" }] },
    });
    await page.getByRole("combobox", { name: "Opération sur la donnée" }).click();
    await page.getByRole("option", { name: "Supprimer" }).click();
    expect(await page.getByLabel("Valeur de la donnée").isDisabled()).toBe(true);
    const apply = page.getByRole("button", { name: "Appliquer à la base" });
    await apply.click();
    const dialog = page.getByRole("alertdialog", { name: "Supprimer cette valeur ?" });
    expect(await dialog.locator("p").textContent()).toBe(
      "La clé argent de ce propriétaire sera supprimée de la base connectée.",
    );
    await dialog.getByRole("button", { name: "Annuler" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await engineRequests(page, "writeDatabaseValue")).toEqual([]);

    await apply.click();
    await dialog.getByRole("button", { name: "Supprimer la valeur" }).click();
    await page.locator(".toast", { hasText: "Donnée locale enregistrée." }).waitFor();
    await expect.poll(() => page.locator(".database-table tbody tr").count()).toBe(0);
    await page.getByText("Aucune valeur pour cette recherche.", { exact: false }).waitFor();

    await page.getByRole("combobox", { name: "Opération sur la donnée" }).click();
    await page.getByRole("option", { name: "Définir" }).click();
    await page.getByLabel("Clé de la donnée").fill("Mauvaise");
    await page.evaluate(() =>
      (window as unknown as { __engine: { refuse(a: string, e: string): void } }).__engine.refuse(
        "writeDatabaseValue",
        "Clé : minuscules, chiffres et underscores.",
      ),
    );
    await apply.click();
    await page.locator(".toast", { hasText: "Clé : minuscules, chiffres et underscores." }).waitFor();
    expect(await page.getByLabel("Clé de la donnée").inputValue()).toBe("Mauvaise");
    await page.close();
  });
});

describe("a write answering while the user goes on", () => {
  // Ten in `argent` for the server, seven in `xp` for a member; the write adds 5 to `argent`, answered 15.
  const values = [
    { owner: "server", key: "argent", value: "10" },
    { owner: MEMBER, key: "xp", value: "7" },
  ];
  const meanwhile: {
    done: string;
    act: (page: Page) => Promise<void>;
    form: { key: string; value: string };
  }[] = [
    { done: "nothing", act: async () => {}, form: { key: "argent", value: "15" } },
    {
      done: "a member's value loaded",
      act: (page) => page.locator(".database-table tr", { hasText: "xp" }).getByRole("button").click(),
      form: { key: "xp", value: "7" },
    },
    {
      done: "text typed into the value",
      act: (page) => page.getByLabel("Valeur de la donnée").fill("99"),
      form: { key: "argent", value: "99" },
    },
    {
      done: "the key changed",
      act: (page) => page.getByLabel("Clé de la donnée").fill("banque"),
      form: { key: "banque", value: "5" },
    },
  ];

  it.each(meanwhile)("leaves the form as the user left it: $done", async ({ act, form }) => {
    const page = await openDatabase({ database: { connected: true, path: "/data/bot.sqlite", values } });
    await page.getByRole("combobox", { name: "Opération sur la donnée" }).click();
    await page.getByRole("option", { name: "Ajouter un entier" }).click();
    await page.getByLabel("Valeur de la donnée").fill("5");
    await engineControl(page, "hold", "writeDatabaseValue");
    await page.getByRole("button", { name: "Appliquer à la base" }).click();
    await expect.poll(() => engineRequests(page, "writeDatabaseValue")).toHaveLength(1);
    await act(page);
    await engineControl(page, "release", "writeDatabaseValue");
    await page.locator(".toast", { hasText: "Donnée locale enregistrée." }).waitFor();
    expect(await page.getByLabel("Clé de la donnée").inputValue()).toBe(form.key);
    expect(await page.getByLabel("Valeur de la donnée").inputValue()).toBe(form.value);
    await page.close();
  });

  it("writes back the loaded value, not the answer to the write before", async () => {
    const page = await openDatabase({ database: { connected: true, path: "/data/bot.sqlite", values } });
    await page.getByLabel("Valeur de la donnée").fill("42");
    await engineControl(page, "hold", "writeDatabaseValue");
    const apply = page.getByRole("button", { name: "Appliquer à la base" });
    await apply.click();
    await page.locator(".database-table tr", { hasText: "xp" }).getByRole("button").click();
    await engineControl(page, "release", "writeDatabaseValue");
    await page.locator(".toast", { hasText: "Donnée locale enregistrée." }).waitFor();
    await apply.click();
    await expect.poll(() => engineRequests(page, "writeDatabaseValue")).toHaveLength(2);
    expect((await engineRequests(page, "writeDatabaseValue"))[1]).toEqual({
      action: "writeDatabaseValue",
      guildId: GUILD,
      owner: MEMBER,
      key: "xp",
      operation: "set",
      value: "7",
    });
    await page.close();
  });
});

describe("a list that shrinks under its last page", () => {
  it("comes back to the new last page once the only value of the last one is deleted", async () => {
    const values = Array.from({ length: 26 }, (_, i) => ({
      owner: "server",
      key: `cle_${String(i).padStart(2, "0")}`,
      value: "x".repeat(2000),
    }));
    const page = await openDatabase({ database: { connected: true, path: "/data/bot.sqlite", values } });
    const rows = page.locator(".database-table tbody tr");
    await page.getByRole("button", { name: "Suivant" }).click();
    await expect.poll(() => rows.count()).toBe(1);
    await rows.getByRole("button", { name: "Charger" }).click();
    await page.getByRole("combobox", { name: "Opération sur la donnée" }).click();
    await page.getByRole("option", { name: "Supprimer" }).click();
    await page.getByRole("button", { name: "Appliquer à la base" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Supprimer la valeur" }).click();
    await page.locator(".toast", { hasText: "Donnée locale enregistrée." }).waitFor();
    await expect.poll(() => rows.count()).toBe(25);
    expect(await page.locator(".database-page .button-row > span").textContent()).toBe("Page 1");
    expect(await page.locator(".section-heading .muted").textContent()).toBe("25 valeur(s)");
    expect(await page.getByText("Aucune valeur pour cette recherche.", { exact: false }).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Suivant" }).isDisabled()).toBe(true);
    await page.close();
  });
});
