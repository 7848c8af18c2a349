import { describe, expect, it } from "vitest";
import { openInterface, recordedCalls, scripted, setDocumentHidden, sessionForThisFile } from "../support/browser";
import { CONFIGURED } from "../support/fixtures";

const session = sessionForThisFile();

describe("shell in the desktop program", () => {
  it("creates a profile, selects it and polls its status; a blank name is refused natively", async () => {
    const page = await openInterface(session, {
      bridge: {
        profiles: [
          { id: "legacy", label: "Mon premier bot" },
          { id: "second", label: "Deuxième" },
        ],
      },
    });
    expect(await page.locator("footer").textContent()).toContain("Application Windows");
    await page.getByRole("button", { name: "+ Ajouter un bot privé" }).click();
    await page.getByLabel("Nom du nouveau bot").fill("   ");
    await page.getByRole("button", { name: "Créer le profil" }).click();
    await page.getByRole("alert").filter({ hasText: "Nom de profil invalide." }).waitFor();

    await page.getByLabel("Nom du nouveau bot").fill("Équipe");
    await page.getByRole("button", { name: "Créer le profil" }).click();
    await page.locator(".bot-picker .vorlane-select", { hasText: "Équipe" }).waitFor();
    expect(await page.getByLabel("Nom du nouveau bot").count()).toBe(0);
    expect(await page.locator(".bot-picker small").last().textContent()).toBe("3 profil(s) local(aux)");

    const created = (await recordedCalls(page, "create_bot")).at(-1)!;
    const newId = created.args!.id as string;
    expect(newId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(created.args).toEqual({ botId: "legacy", id: newId, label: "Équipe" });
    await expect
      .poll(async () => (await recordedCalls(page, "runtime_action")).some((call) => call.args!.botId === newId))
      .toBe(true);
    const loadConfig = (await recordedCalls(page, "load_config")).at(-1)!;
    expect(loadConfig.args).toEqual({ botId: newId });
    await page.close();
  });

  it("switching profiles resets the toast and the page, and loads the new profile", async () => {
    const page = await openInterface(session, {
      bridge: {
        ...CONFIGURED,
        profiles: [
          { id: "legacy", label: "Mon premier bot" },
          { id: "b2", label: "Bot deux" },
          { id: "b3", label: "Bot trois" },
        ],
      },
    });
    await page.getByRole("button", { name: "Démarrer le bot" }).click();
    await page.locator(".toast", { hasText: "Bot connecté à Discord." }).waitFor();
    await page.locator(".bot-picker .vorlane-select").click();
    await page.getByRole("option", { name: "Bot trois" }).click();
    await page.locator(".bot-picker .vorlane-select", { hasText: "Bot trois" }).waitFor();
    expect(await page.locator(".toast").count()).toBe(0);
    await expect.poll(async () => (await recordedCalls(page, "runtime_action")).at(-1)?.args?.botId).toBe("b3");
    expect(await page.locator(".stat > strong").first().textContent()).toBe("00");
    await page.close();
  });

  it("starts and stops the bot with toasts, confirming the stop", async () => {
    const page = await openInterface(session, { bridge: CONFIGURED });
    await page.getByRole("button", { name: "Démarrer le bot" }).click();
    await page.locator(".toast", { hasText: "Bot connecté à Discord." }).waitFor();
    await page.locator(".status-badge.success", { hasText: "Connecté" }).waitFor();
    expect(await page.locator("footer").textContent()).toContain("Gateway Discord connecté");

    await page.getByRole("button", { name: "Arrêter le bot" }).click();
    const dialog = page.getByRole("alertdialog", { name: "Arrêter votre bot ?" });
    await dialog.waitFor();
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Annuler");
    await dialog.getByRole("button", { name: "Arrêter le bot" }).click();
    await page.locator(".toast", { hasText: "Bot arrêté." }).waitFor();
    const actions = (await recordedCalls(page, "runtime_action")).map((call) => call.args!.action);
    expect(actions.filter((action) => action !== "status")).toEqual(["start", "stop"]);
    await page.close();
  });

  it.each([
    ["an empty log", null, "Opération effectuée."],
    ["a refusal", "Token introuvable dans le coffre.", "Token introuvable dans le coffre."],
  ])("toasts the outcome of a start with %s", async (_, refusal, toast) => {
    const page = await openInterface(session, { bridge: CONFIGURED });
    await page.locator(".status-badge", { hasText: "Arrêté" }).waitFor();
    if (refusal) await scripted(page, `s.refuse("runtime_action", ${JSON.stringify(refusal)})`);
    else
      await page.evaluate(
        () =>
          (window.__VORLANE__!.invoke = async () => ({
            ok: true,
            data: { status: "stopped", logs: [], guilds: [], publishedGuilds: [] },
          })),
      );
    await page.getByRole("button", { name: "Démarrer le bot" }).click();
    await page.locator(".toast", { hasText: toast }).waitFor();
    if (refusal) await page.locator(".connection-error", { hasText: refusal }).waitFor();
    await page.close();
  });

  it("skips the status ticks while the document is hidden and resumes after", async () => {
    const page = await openInterface(session, { bridge: {}, pausedClock: true });
    const statusCalls = async () => (await recordedCalls(page, "runtime_action")).length;
    await expect.poll(statusCalls).toBe(1);
    await page.clock.runFor(3000);
    await expect.poll(statusCalls).toBe(2);
    await setDocumentHidden(page, true);
    await page.clock.runFor(9000);
    expect(await statusCalls()).toBe(2);
    await setDocumentHidden(page, false);
    expect(await statusCalls()).toBe(2);
    await page.clock.runFor(3000);
    await expect.poll(statusCalls).toBe(3);
    await page.close();
  });

  it("asks before quitting when the window's close is confirmed, then quits without arguments", async () => {
    const page = await openInterface(session, { bridge: {} });
    await expect.poll(() => scripted(page, `s.listenerCount("close-confirmation")`)).toBe(1);
    await scripted(page, `s.emit("close-confirmation")`);
    const dialog = page.getByRole("alertdialog", { name: "Quitter Vorlane ?" });
    await dialog.getByRole("button", { name: "Annuler" }).click();
    expect(await dialog.count()).toBe(0);
    await scripted(page, `s.emit("close-confirmation")`);
    await dialog.getByRole("button", { name: "Arrêter tous les bots et quitter" }).click();
    await expect
      .poll(() => recordedCalls(page, "quit_application"))
      .toEqual([{ name: "quit_application", args: undefined }]);
    await page.close();
  });

  it("shows the status poll's failure as a banner until a status arrives", async () => {
    const page = await openInterface(session, { bridge: { refusals: { runtime_action: "Moteur introuvable." } } });
    await page.locator(".connection-error[role=alert]", { hasText: "Moteur introuvable." }).waitFor();
    await scripted(page, `s.refuse("runtime_action", null)`);
    await page.locator(".connection-error").waitFor({ state: "detached", timeout: 8000 });
    await page.close();
  });

  it.each([
    ["Stockage indisponible.", "Stockage indisponible."],
    ["Lecture impossible.", "Lecture impossible."],
    ["a row that cannot be read", { error: "Configuration invalide.", lasting: true } as const],
  ])("shows a failed load of the configuration, never a bot count or a first bot: %s", async (_, refusal) => {
    const failure = typeof refusal === "string" ? refusal : refusal.error;
    const page = await openInterface(session, {
      bridge: { ...CONFIGURED, status: { status: "connected" }, refusals: { load_config: refusal } },
    });
    await page.locator(".bot-panel [role=alert]", { hasText: failure }).waitFor();
    await expect.poll(() => page.locator(".status-badge").textContent()).toBe("Connecté");
    const claims = [
      "Connecter un bot",
      "Créer mon espace bot",
      "Prêt à accueillir votre bot",
      "Votre premier bot",
      "À renseigner",
      "Ajoutez votre token sécurisé pour démarrer.",
    ];
    const shown = await page.locator("main").textContent();
    expect(claims.filter((claim) => shown!.includes(claim))).toEqual([]);
    expect(await page.locator(".stat > strong").first().textContent()).toBe("—");
    expect(await page.locator(".count-pill").textContent()).toBe("—");
    expect(await page.locator("nav .nav-number").textContent()).toBe("—");
    expect(await page.getByRole("button", { name: "Inviter le bot" }).isEnabled()).toBe(true);

    // Once a later load succeeds, the dashboard and the count show the configuration.
    await scripted(page, `s.refuse("load_config", null)`);
    await page.locator("nav a[href='/bot']").click();
    await page.locator("nav a[href='/']").click();
    await expect.poll(() => page.locator(".stat > strong").first().textContent()).toBe("01");
    expect(await page.locator("nav .nav-number").textContent()).toBe("1");
    expect(await page.locator(".bot-panel [role=alert]").count()).toBe(0);
    await page.close();
  });

  it("keeps the last 250 log entries, however many a status carries", async () => {
    const page = await openInterface(session, { path: "/logs", bridge: { status: { status: "connected" } } });
    await scripted(
      page,
      `s.setStatus("legacy", { logs: Array.from({ length: 100000 }, (_, i) =>
        ({ id: "entry-" + i, at: "2026-12-14T08:00:00Z", level: "info", message: "ligne " + i })) })`,
    );
    await expect.poll(() => page.locator(".log-panel .panel-heading .muted").textContent()).toBe("250 événements");
    expect(await page.locator(".log-row").count()).toBe(250);
    expect(await page.locator(".log-row p").first().textContent()).toBe("ligne 99999");
    expect(await page.locator(".log-row p").last().textContent()).toBe("ligne 99750");
    await page.close();
  });

  it("redraws only the rows of the entries that a status brings or drops, at the log's capacity", async () => {
    const entries = (from: number) =>
      Array.from({ length: 250 }, (_, i) => ({
        id: `entry-${from + i}`,
        at: "2026-12-14T08:00:00Z",
        level: "info",
        message: `ligne ${from + i}`,
      }));
    const page = await openInterface(session, {
      path: "/logs",
      bridge: { status: { status: "connected", logs: entries(0) } },
    });
    const messages = page.locator(".log-row p");
    await expect.poll(() => messages.first().textContent()).toBe("ligne 249");
    await page.evaluate(() =>
      document.querySelectorAll(".log-row").forEach((row) => row.setAttribute("data-seen", "")),
    );
    await scripted(page, `s.setStatus("legacy", { logs: ${JSON.stringify(entries(1))} })`);
    await expect.poll(() => messages.first().textContent()).toBe("ligne 250");
    expect(await page.locator(".log-row:not([data-seen])").count()).toBe(1);
    expect(await page.locator(".log-row[data-seen]").count()).toBe(249);
    await page.close();
  });

  it("shows the status on the servers, logs and dashboard pages", async () => {
    const logs = ["info", "warning", "error", "debug", "info", "info"].map((level, i) => ({
      id: i === 5 ? "short" : `corr${i}-0123456789`,
      at: "2026-12-14T08:00:0" + i + "Z",
      level,
      message: `message ${i + 1}`,
    }));
    const guilds = [1, 2, 3].map((n) => ({ id: `${n}`.repeat(18), name: `Serveur ${n}`, memberCount: n * 10 }));
    const page = await openInterface(session, {
      path: "/logs",
      bridge: { status: { status: "connected", logs, guilds, publishedGuilds: [guilds[0].id], customCommandCount: 2 } },
    });
    await page.locator(".log-row").first().waitFor();
    const rows = await page.locator(".log-row").evaluateAll((elements) =>
      elements.map((row) => ({
        className: row.className,
        level: row.querySelector("span")!.textContent,
        colour: getComputedStyle(row.querySelector("span")!).color,
        message: row.querySelector("p")!.textContent,
        id: row.querySelector("small")!.textContent,
      })),
    );
    expect(rows.map((row) => row.message)).toEqual([
      "message 6",
      "message 5",
      "message 4",
      "message 3",
      "message 2",
      "message 1",
    ]);
    expect(rows[0].id).toBe("short");
    expect(rows[1].id).toBe("corr4-01");
    expect(rows.slice(2, 5)).toMatchObject([
      { className: "log-row debug", level: "DEBUG", colour: "rgb(114, 200, 168)" },
      { className: "log-row error", level: "ERROR", colour: "rgb(255, 93, 122)" },
      { className: "log-row warning", level: "WARNING", colour: "rgb(243, 185, 95)" },
    ]);
    expect(await page.locator(".log-panel .panel-heading .muted").textContent()).toBe("6 événements");

    await page.getByRole("link", { name: "Serveurs Discord" }).click();
    await expect
      .poll(() => page.locator(".server-grid h2").allTextContents())
      .toEqual(["Serveur 1", "Serveur 2", "Serveur 3"]);
    expect(await page.locator(".server-grid p").nth(1).textContent()).toBe("10 membres · présence du bot vérifiée");

    await page.getByRole("link", { name: "Vue d’ensemble" }).click();
    await expect.poll(() => page.locator(".stat > strong").allTextContents()).toEqual(["00", "03", "03", "—"]);
    expect(await page.locator(".activity-row > div:nth-child(2)").allTextContents()).toEqual(
      ["message 6", "message 5", "message 4", "message 3"].map((m) => m + "Moteur Discord local"),
    );
    await page.close();
  });
});
