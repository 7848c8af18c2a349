import { describe, expect, it } from "vitest";
import { openInterface, sessionForThisFile } from "../support/browser";

const session = sessionForThisFile();

describe("in a plain browser", () => {
  it("shows the preview state: local footer, no banner, nothing configured, desktop actions disabled", async () => {
    const page = await openInterface(session);
    await expect(page.locator("footer").textContent()).resolves.toContain(
      "Environnement local/Aperçu navigateur · moteur indisponible",
    );
    expect(await page.locator(".connection-error").count()).toBe(0);
    expect(await page.locator("nav a[href='/bot'] .nav-number").textContent()).toBe("0");
    expect(await page.getByRole("button", { name: "+ Ajouter un bot privé" }).isDisabled()).toBe(true);
    const values = await page.locator(".stat > strong").allTextContents();
    expect(values).toEqual(["00", "00", "00", "—"]);
    await expect(page.locator(".bot-summary .status-badge").textContent()).resolves.toBe("Non configuré");
    await expect(page.locator(".bot-details").textContent()).resolves.toContain("Aucune session");
    expect(await page.getByRole("button", { name: "Démarrer le bot" }).isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Inviter le bot" }).isDisabled()).toBe(true);
    expect(await page.locator(".sidebar .brand-mark img").evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(
      256,
    );
    await page.close();
  });

  it.each([
    ["/logs", "Journal d’activité", "Aucun événement pour le moment"],
    ["/servers", "Serveurs Discord", "Aucun serveur disponible"],
    ["/settings", "Paramètres", "Aucune sauvegarde créée depuis cette page."],
    ["/bot", "Mon bot privé", "Connexion indisponible ou en cours"],
  ])("opens %s directly on its page", async (path, title, text) => {
    const page = await openInterface(session, { path });
    expect(await page.locator("main h1").textContent()).toBe(title);
    expect(await page.locator(".breadcrumb strong").textContent()).toBe(title);
    expect(await page.locator("main").textContent()).toContain(text);
    await page.close();
  });

  it("shows an empty main area on a path no route names, with the dashboard's breadcrumb", async () => {
    const page = await openInterface(session, { path: "/nowhere" });
    expect(await page.locator(".breadcrumb strong").textContent()).toBe("Vue d’ensemble");
    expect(await page.locator("main > :not(footer)").count()).toBe(0);
    await page.close();
  });

  it("filters the navigation by the header search, keeping both captions", async () => {
    const page = await openInterface(session);
    await page.getByPlaceholder("Rechercher une page…").fill("base");
    await expect
      .poll(() => page.locator(".sidebar nav").nth(0).locator("a").allTextContents())
      .toEqual(["Base de données"]);
    expect(await page.locator(".sidebar nav").nth(1).locator("a").count()).toBe(0);
    expect(await page.locator(".nav-label").allTextContents()).toEqual(["ESPACE DE TRAVAIL", "PRÉFÉRENCES"]);
    await page.close();
  });

  it("keeps the whole page within the window at the minimum size, with the icon rail", async () => {
    const page = await openInterface(session, { width: 700, height: 420 });
    const layout = await page.evaluate(() => ({
      sidebar: document.querySelector(".sidebar")!.getBoundingClientRect().width,
      localCard: getComputedStyle(document.querySelector(".local-card")!).display,
      bodyScrolls: document.scrollingElement!.scrollHeight > window.innerHeight,
      mainScrolls: getComputedStyle(document.querySelector("main")!).overflowY,
    }));
    expect(layout).toEqual({ sidebar: 74, localCard: "none", bodyScrolls: false, mainScrolls: "auto" });
    await page.close();
  });

  it("follows the breakpoints: detail columns, sidebar width and the local card", async () => {
    const page = await openInterface(session);
    const cases = [
      { width: 1200, height: 1000, details: 3, sidebar: 238, card: "block", cardText: "none" },
      { width: 1000, height: 1200, details: 2, sidebar: 210, card: "block", cardText: "block" },
      { width: 800, height: 850, details: 3, sidebar: 74, card: "none", cardText: "block" },
    ];
    for (const { width, height, ...expected } of cases) {
      await page.setViewportSize({ width, height });
      const seen = await page.evaluate(() => ({
        details: [...document.querySelectorAll(".bot-details > div")].filter(
          (d) => getComputedStyle(d).display !== "none",
        ).length,
        sidebar: document.querySelector(".sidebar")!.getBoundingClientRect().width,
        card: getComputedStyle(document.querySelector(".local-card")!).display,
        cardText: getComputedStyle(document.querySelector(".local-card p")!).display,
      }));
      expect({ width, height, ...seen }).toEqual({ width, height, ...expected });
    }
    await page.close();
  });

  it("floats the mascot 7 px up half-way through its 6 s cycle along an ease-in-out curve, a device pixel at a time", async () => {
    // Progress of the ease-in-out curve, cubic-bezier(0.42, 0, 0.58, 1), at a fraction of its time.
    const bezier = (a: number, b: number, t: number) => 3 * (1 - t) ** 2 * t * a + 3 * (1 - t) * t ** 2 * b + t ** 3;
    const easeInOut = (x: number) => {
      let [low, high] = [0, 1];
      for (let i = 0; i < 50; i++)
        [low, high] = bezier(0.42, 0.58, (low + high) / 2) < x ? [(low + high) / 2, high] : [low, (low + high) / 2];
      return bezier(0, 1, low);
    };
    for (const scale of [1, 2]) {
      const page = await openInterface(session, { scale });
      // The mascot's offset every 100 ms of one cycle.
      const offsets = await page.locator(".hero-mascot").evaluate((mascot) => {
        const [float] = mascot.getAnimations();
        float.pause();
        return Array.from({ length: 61 }, (_, step) => {
          float.currentTime = step * 100;
          return new DOMMatrix(getComputedStyle(mascot).transform).m42;
        });
      });
      offsets.forEach((offset, step) => {
        const time = step * 100;
        const rise = 7 * easeInOut(time <= 3000 ? time / 3000 : (6000 - time) / 3000);
        expect(Number.isInteger(offset * scale), `offset ${offset} at ${time} ms, scale ${scale}`).toBe(true);
        expect(Math.abs(-offset - rise), `offset ${offset} at ${time} ms, scale ${scale}`).toBeLessThanOrEqual(
          0.5 / scale + 0.01,
        );
      });
      expect([offsets[0], offsets[30], offsets[60]]).toEqual([0, -7, 0]);
      await page.close();
    }
  });

  it("stops every animation when the user prefers reduced motion", async () => {
    const page = await openInterface(session);
    const running = () => page.evaluate(() => getComputedStyle(document.querySelector(".hero-mascot")!).animationName);
    expect(await running()).toBe("vorlane-float");
    await page.emulateMedia({ reducedMotion: "reduce" });
    expect(await running()).toBe("none");
    await page.close();
  });
});
