// Faults found by using the built pages as a new user would; each test shows one of them mended.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { openInterface, recordedCalls, scripted, sessionForThisFile } from "../support/browser";
import { openWorkflowEditor } from "../support/editor";
import { CONFIGURED, connectedTo, TEST_SERVER } from "../support/fixtures";

const session = sessionForThisFile();

/** The element the pointer would reach at the centre of `selector`'s first match. */
function topElementOver(page: Page, selector: string) {
  return page.evaluate((wanted) => {
    const box = document.querySelector(wanted)!.getBoundingClientRect();
    const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return top?.closest(".modal-backdrop") ? "backdrop" : (top?.closest("a")?.getAttribute("href") ?? top?.tagName);
  }, selector);
}

const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.textContent ?? null);

describe("dialogs", () => {
  it("cover the sidebar too, both the stop confirmation and a page's confirmation", async () => {
    const page = await openInterface(session, { bridge: CONFIGURED });
    await page.getByRole("button", { name: "Démarrer le bot" }).click();
    await page.getByRole("button", { name: "Arrêter le bot" }).click();
    await page.getByRole("alertdialog", { name: "Arrêter votre bot ?" }).waitFor();
    expect(await topElementOver(page, "nav a[href='/settings']")).toBe("backdrop");
    await page.getByRole("alertdialog").getByRole("button", { name: "Annuler" }).click();

    await page.locator("nav a[href='/settings']").click();
    await page.getByRole("button", { name: "Sauvegarder maintenant" }).click();
    await page.getByRole("button", { name: "Restaurer la sauvegarde" }).first().click();
    await page.getByRole("alertdialog", { name: "Restaurer cette sauvegarde ?" }).waitFor();
    expect(await topElementOver(page, "nav a[href='/']")).toBe("backdrop");
    await page.close();
  });

  it("leave a toast raised while one stays open above its backdrop, to be read and closed", async () => {
    const page = await openWorkflowEditor(session, { bridge: connectedTo(TEST_SERVER), engine: {} });
    await page.getByRole("button", { name: "Réutiliser" }).click();
    const library = page.getByRole("dialog", { name: "Bibliothèque de blocs réutilisables" });
    await library.getByRole("button", { name: "Enregistrer ce workflow comme modèle" }).click();
    await page.locator(".toast", { hasText: "Modèle réutilisable enregistré." }).waitFor();
    expect(await page.evaluate(() => [...document.querySelectorAll(".modal-backdrop")].length)).toBe(1);
    expect(await topElementOver(page, ".toast span")).toBe("SPAN");
    await page.getByRole("button", { name: "Fermer la notification" }).click();
    await page.locator(".toast").waitFor({ state: "detached" });
    expect(await library.isVisible()).toBe(true);
    await page.close();
  });

  it("give focus back to the button that opened them, once it is enabled again", async () => {
    const page = await openInterface(session, {
      path: "/settings",
      bridge: { backups: [{ createdAt: Date.UTC(2026, 11, 1), files: 2, id: "b-1" }] },
    });
    const restore = page.getByRole("button", { name: "Restaurer la sauvegarde" });
    await restore.focus();
    await page.keyboard.press("Enter");
    await page.getByRole("alertdialog", { name: "Restaurer cette sauvegarde ?" }).waitFor();
    expect(await restore.isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await expect.poll(() => focusedText(page)).toBe("Restaurer la sauvegarde");
    await page.close();
  });

  it("a profile switch made with the keyboard leaves focus on the picker", async () => {
    const page = await openInterface(session, {
      bridge: {
        profiles: [
          { id: "legacy", label: "Mon premier bot" },
          { id: "b2", label: "Bot deux" },
        ],
      },
    });
    await page.getByRole("combobox", { name: "Bot privé actif" }).focus();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await recordedCalls(page, "load_config")).at(-1)?.args?.botId).toBe("b2");
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe("bot-picker-select");
    expect(await focusedText(page)).toBe("Bot deux");
    await page.close();
  });
});

describe("profile creation", () => {
  it("creates one profile however often it is sent while the first creation is on its way", async () => {
    const page = await openInterface(session, {
      bridge: {
        profiles: [
          { id: "legacy", label: "Mon premier bot" },
          { id: "b2", label: "Bot deux" },
        ],
        held: ["create_bot"],
      },
    });
    const openForm = async () => {
      await page.getByRole("button", { name: "+ Ajouter un bot privé" }).click();
      await page.getByLabel("Nom du nouveau bot").fill("Équipe");
    };
    await openForm();
    await page.getByRole("button", { name: "Créer le profil" }).dblclick();
    await page.getByLabel("Nom du nouveau bot").press("Enter");
    // A switch meanwhile remounts the picker: its new form must not send the name again either.
    await page.locator(".bot-picker .vorlane-select").click();
    await page.getByRole("option", { name: "Bot deux" }).click();
    await expect.poll(async () => (await recordedCalls(page, "load_config")).at(-1)?.args?.botId).toBe("b2");
    await openForm();
    await page.getByLabel("Nom du nouveau bot").press("Enter");

    await scripted(page, `s.release("create_bot")`);
    await page.locator(".bot-picker .vorlane-select", { hasText: "Équipe" }).waitFor();
    expect(await page.locator(".bot-picker small").last().textContent()).toBe("3 profil(s) local(aux)");
    expect(await recordedCalls(page, "create_bot")).toHaveLength(1);
    await page.close();
  });
});

describe("header, native controls and small layout faults", () => {
  it("names the header search and rings it on keyboard focus", async () => {
    const page = await openInterface(session, { bridge: {} });
    const search = page.getByRole("searchbox", { name: "Rechercher une page…" });
    await search.focus();
    expect(await page.locator(".search").evaluate((box) => getComputedStyle(box).outlineStyle)).toBe("solid");
    await page.close();
  });

  it("declares the dark scheme and draws check boxes and number fields dark", async () => {
    const page = await openInterface(session, { path: "/settings", bridge: {} });
    expect(
      await page.evaluate(() => [
        document.querySelector<HTMLMetaElement>("meta[name=color-scheme]")?.content,
        getComputedStyle(document.documentElement).colorScheme,
      ]),
    ).toEqual(["dark", "dark"]);
    const box = page.locator(".settings-fieldset input[type=checkbox]");
    await expect.poll(() => box.isEnabled()).toBe(true);
    expect(await box.evaluate((input) => getComputedStyle(input).backgroundColor)).toBe("rgb(16, 12, 23)");
    expect(await page.getByLabel("Intervalle de sauvegarde").getAttribute("step")).toBe("1");
    await page.close();
  });

  it("refuses a decimal backup interval in French without calling the program", async () => {
    const page = await openInterface(session, { path: "/settings", bridge: {} });
    const interval = page.getByLabel("Intervalle de sauvegarde");
    await expect.poll(() => interval.isEnabled()).toBe(true);
    await interval.fill("1.5");
    await page.getByRole("button", { name: "Enregistrer les sauvegardes" }).click();
    await page
      .locator(".toast", { hasText: "Intervalle : 1 à 168 heures ; conservation : 1 à 100 sauvegardes." })
      .waitFor();
    expect(await recordedCalls(page, "save_backup_settings")).toEqual([]);
    await page.close();
  });

  it("keeps the bot picker's texts in the icon rail, smaller, with only its label hidden, and opens a readable list", async () => {
    const page = await openInterface(session, {
      width: 850,
      height: 600,
      bridge: {
        profiles: [
          { id: "legacy", label: "Mon premier bot" },
          { id: "b2", label: "Équipe de modération" },
        ],
      },
    });
    const select = page.getByRole("combobox", { name: "Bot privé actif" });
    const shown = await page.locator(".bot-picker").evaluate((picker) =>
      [...picker.querySelectorAll("label, .vorlane-select, .vorlane-select > span, button.text-button, small")].map(
        (element) => {
          const style = getComputedStyle(element);
          const visible = element.getBoundingClientRect().width > 0 && style.display !== "none";
          return [(element as HTMLElement).innerText.trim(), visible ? style.fontSize : "hidden"];
        },
      ),
    );
    expect(shown).toEqual([
      ["Bot privé actif", "hidden"],
      ["Mon premier bot", "10px"],
      ["Mon premier bot", "10px"],
      ["+ Ajouter un bot privé", "9px"],
      ["2 profil(s) local(aux)", "9px"],
    ]);
    expect(await select.evaluate((element) => getComputedStyle(element).padding)).toBe("9px 5px");
    await select.click();
    const option = page.getByRole("option", { name: "Équipe de modération" });
    expect(await option.evaluate((element) => element.getBoundingClientRect().width)).toBeGreaterThan(180);
    expect(await option.evaluate((element) => element.getBoundingClientRect().height)).toBeLessThan(60);
    await page.close();
  });

  const TWO_BOTS = {
    profiles: [
      { id: "legacy", label: "Mon premier bot" },
      { id: "b2", label: "Mon second bot" },
    ],
  };

  it.each([700, 850])("shows the active bot's whole name in the icon rail at %i px, for each bot", async (width) => {
    const page = await openInterface(session, { width, height: 600, bridge: TWO_BOTS });
    const select = page.getByRole("combobox", { name: "Bot privé actif" });
    const shownWhole = () =>
      select.evaluate((element) => {
        const label = element.querySelector("span")!;
        const cut = label.scrollWidth > label.clientWidth || label.scrollHeight > label.clientHeight;
        return [cut ? "cut" : label.textContent, getComputedStyle(element).fontSize];
      });
    expect(await shownWhole()).toEqual(["Mon premier bot", "10px"]);
    await select.click();
    await page.getByRole("option", { name: "Mon second bot" }).click();
    await expect.poll(shownWhole).toEqual(["Mon second bot", "10px"]);
    await page.close();
  });

  it.each([
    { width: 1280, language: "fr", name: "Espace personnel" },
    { width: 1000, language: "fr", name: "Espace personnel" },
    { width: 1280, language: "en", name: "Personal workspace" },
    { width: 1000, language: "en", name: "Personal workspace" },
  ])("shows the workspace's whole name at $width x 800 in $language", async ({ width, language, name }) => {
    const preferences = { language, minimizeToTray: true, startWithWindows: false, autoStartBot: false };
    const page = await openInterface(session, { width, height: 800, bridge: { preferences } });
    const label = page.locator(".workspace-picker .vorlane-select > span");
    await expect.poll(() => label.textContent()).toBe(name);
    const hidden = (element: Element) => [
      element.scrollWidth - element.clientWidth,
      element.scrollHeight - element.clientHeight,
    ];
    expect(await label.evaluate(hidden)).toEqual([0, 0]);
    await page.close();
  });

  it("ends the lines of a long bot name in the picker's list between words", async () => {
    const name = "Équipe de modération communautaire du serveur principal";
    const page = await openInterface(session, {
      bridge: {
        profiles: [
          { id: "legacy", label: "Mon premier bot" },
          { id: "b2", label: name },
        ],
      },
    });
    await page.getByRole("combobox", { name: "Bot privé actif" }).click();
    const lineEnds = await page.getByRole("option", { name }).evaluate((option) => {
      const text = option.querySelector("span")!.firstChild as Text;
      const range = document.createRange();
      const topOf = (index: number) => {
        range.setStart(text, index);
        range.setEnd(text, index + 1);
        return range.getBoundingClientRect().top;
      };
      const ends: string[] = [];
      for (let index = 1; index < text.length; index += 1) {
        if (topOf(index) > topOf(index - 1) + 1) ends.push(text.data.slice(index - 3, index + 1));
      }
      return ends;
    });
    expect(lineEnds.length).toBeGreaterThan(0);
    for (const end of lineEnds) expect(end, `a line ends inside "${end}"`).toMatch(/ .$/);
    await page.close();
  });

  it("lines log messages up whatever their level, and spaces the bot's state from its buttons", async () => {
    const logs = ["info", "error", "warning"].map((level, i) => ({
      id: `log-${i}-abcdefgh`,
      at: new Date().toISOString(),
      level,
      message: `Message ${level}`,
    }));
    const page = await openInterface(session, { path: "/logs", bridge: { status: { logs } } });
    const starts = await page
      .locator(".log-row p")
      .evaluateAll((rows) => rows.map((row) => row.getBoundingClientRect().left));
    expect(starts).toHaveLength(3);
    expect(new Set(starts).size).toBe(1);

    await page.locator("nav a[href='/bot']").click();
    const gap = await page
      .locator(".setup-layout .button-row + p.muted")
      .evaluate(
        (state) => state.getBoundingClientRect().top - state.previousElementSibling!.getBoundingClientRect().bottom,
      );
    expect(gap).toBeGreaterThanOrEqual(12);
    await page.close();
  });
});
