// One stack of dialogs: only the one on top takes the keys, and it keeps the focus among its own
// buttons, whatever dialog or question lies under it. Closed, it gives the keys back to the one below.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { defaultModulesConfig, starterWorkflow } from "@vorlane/model";
import { openInterface, scripted, sessionForThisFile } from "../support/browser";
import { quitThroughTray } from "../support/leaving";
import { openWorkflowEditor } from "../support/editor";
import { CONFIGURED, connectedTo, OTHER_SERVER, TEST_SERVER } from "../support/fixtures";

const session = sessionForThisFile();

const QUIT = "Quitter Vorlane ?";

/** The name of the dialog that holds the focus, if any. */
const focusedDialog = (page: Page) =>
  page.evaluate(() => {
    const dialog = document.activeElement?.closest("[role=dialog], [role=alertdialog]");
    return dialog?.getAttribute("aria-label") ?? dialog?.querySelector("h2")?.textContent ?? null;
  });

/** Raises the quit question that the window's close button asks, over whatever is open. */
async function raiseQuitQuestion(page: Page) {
  await scripted(page, `s.emit("close-confirmation")`);
  await page.getByRole("alertdialog", { name: QUIT }).waitFor();
}

/** Tab and Shift+Tab, the focus checked after each. */
async function tabsStayIn(page: Page, name: string) {
  for (const key of ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
    await page.keyboard.press(key);
    expect(await focusedDialog(page), `after ${key}`).toBe(name);
  }
}

/** Puts the focus outside the dialog on top: a click on its backdrop, or a press held on the toast's button. */
const LEAVING_THE_DIALOG = [
  { way: "a click on the backdrop", leave: (page: Page) => page.mouse.click(3, 3) },
  {
    way: "a press on the toast",
    leave: async (page: Page) => {
      const box = (await page.getByRole("button", { name: "Fermer la notification" }).boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x - 40, box.y - 40);
      await page.mouse.up();
    },
  },
];

const HISTORY_COMMAND = "7d1f7b4e-2c7a-4c55-9a0e-5b8f3f1e2d10";

describe("the focus outside the dialog on top", () => {
  it.each([
    { name: "Historique de /bonjour", open: (page: Page) => page.getByRole("button", { name: "Historique" }).click() },
    {
      name: "Aperçu interactif",
      open: (page: Page) => page.getByRole("button", { name: "Visualiser", exact: true }).click(),
    },
    {
      name: "Bibliothèque de blocs réutilisables",
      open: (page: Page) => page.getByRole("button", { name: "Réutiliser" }).click(),
    },
    {
      name: "Restaurer cette version ?",
      open: async (page: Page) => {
        await page.getByRole("button", { name: "Historique" }).click();
        await page.getByRole("button", { name: "Restaurer v1" }).click();
      },
    },
    { name: QUIT, open: raiseQuitQuestion },
  ])("comes back into $name at Tab and at Shift+Tab", async ({ name, open }) => {
    const page = await openWorkflowEditor(session, {
      command: "bonjour",
      bridge: connectedTo(TEST_SERVER),
      engine: { workflows: [{ id: HISTORY_COMMAND, versions: [starterWorkflow(), starterWorkflow()] }] },
      width: 1400,
    });
    await page.getByRole("button", { name: "Valider" }).click();
    await page.getByRole("button", { name: "Fermer la notification" }).waitFor();
    await open(page);
    await expect.poll(() => focusedDialog(page)).toBe(name);

    for (const { way, leave } of LEAVING_THE_DIALOG) {
      for (const key of ["Tab", "Shift+Tab"]) {
        await leave(page);
        await page.keyboard.press(key);
        expect(await focusedDialog(page), `${key} after ${way}`).toBe(name);
      }
    }
    await page.close();
  });
});

describe("a dialog raised over another", () => {
  it("keeps Escape from the question under it, which takes the keys back once the one on top is closed", async () => {
    const page = await openInterface(session, {
      path: "/modules",
      bridge: connectedTo(TEST_SERVER, OTHER_SERVER),
      engine: { modules: defaultModulesConfig() },
    });
    const server = page.getByRole("combobox", { name: "Serveur de configuration" });
    await server.click();
    await page.getByRole("option", { name: "Serveur de test" }).click();
    await page.getByRole("switch", { name: "Activer Modération" }).click();
    await server.click();
    await page.getByRole("option", { name: "Autre serveur" }).click();
    const serverQuestion = page.getByRole("alertdialog", { name: "Changer de serveur ?" });
    await serverQuestion.waitFor();

    await raiseQuitQuestion(page);
    expect(await focusedDialog(page)).toBe(QUIT);
    await page.keyboard.press("Escape");
    expect(await serverQuestion.count()).toBe(1);
    expect(await page.getByRole("alertdialog", { name: QUIT }).count()).toBe(1);
    await tabsStayIn(page, QUIT);

    await page.getByRole("alertdialog", { name: QUIT }).getByRole("button", { name: "Annuler" }).click();
    expect(await focusedDialog(page)).toBe("Changer de serveur ?");
    await page.keyboard.press("Escape");
    await expect.poll(() => serverQuestion.count()).toBe(0);
    expect(await server.textContent()).toBe("Serveur de test");
    await page.close();
  });

  // The library has no Escape shortcut: only the preview closes on it.
  it.each([
    { opener: "Visualiser", name: "Aperçu interactif", escapes: true },
    { opener: "Réutiliser", name: "Bibliothèque de blocs réutilisables", escapes: false },
  ])(
    "keeps Tab and Shift+Tab in the quit question raised over the $name, then in it",
    async ({ opener, name, escapes }) => {
      const page = await openWorkflowEditor(session, { bridge: connectedTo(TEST_SERVER), engine: {}, width: 1400 });
      await page.getByRole("button", { name: opener, exact: true }).click();
      const under = page.getByRole("dialog", { name });
      await under.waitFor();

      await raiseQuitQuestion(page);
      await tabsStayIn(page, QUIT);
      await page.keyboard.press("Escape");
      expect(await under.count()).toBe(1);

      await page.getByRole("alertdialog", { name: QUIT }).getByRole("button", { name: "Annuler" }).click();
      expect(await focusedDialog(page)).toBe(name);
      await tabsStayIn(page, name);
      await page.keyboard.press("Escape");
      await expect.poll(() => under.count()).toBe(escapes ? 0 : 1);
      await page.close();
    },
  );

  it("keeps the focus in the history while a restore runs with every one of its buttons disabled", async () => {
    const page = await openWorkflowEditor(session, {
      command: "bonjour",
      bridge: connectedTo(TEST_SERVER),
      engine: {
        workflows: [{ id: "7d1f7b4e-2c7a-4c55-9a0e-5b8f3f1e2d10", versions: [starterWorkflow(), starterWorkflow()] }],
        held: ["restoreWorkflowVersion"],
      },
      width: 1400,
    });
    await page.getByRole("button", { name: "Historique" }).click();
    await page.getByRole("button", { name: "Restaurer v1" }).click();
    const question = page.getByRole("alertdialog", { name: "Restaurer cette version ?" });
    await question.getByRole("button", { name: "Restaurer en brouillon" }).click();
    await expect.poll(() => question.count()).toBe(0);
    await expect.poll(() => page.getByRole("button", { name: "Fermer l’historique" }).isDisabled()).toBe(true);

    await tabsStayIn(page, "Historique de /bonjour");
    await page.close();
  });

  // Each question is named by its own title, the one on top as the one under it.
  it.each([
    {
      under: "Arrêter votre bot ?",
      over: QUIT,
      raise: async (page: Page) => {
        await page.getByRole("button", { name: "Démarrer le bot" }).click();
        await page.getByRole("button", { name: "Arrêter le bot" }).click();
        await page.getByRole("alertdialog").waitFor();
        await raiseQuitQuestion(page);
      },
      options: { bridge: CONFIGURED },
    },
    {
      under: "Restaurer cette sauvegarde ?",
      over: "Quitter cette page ?",
      raise: async (page: Page) => {
        await page.getByRole("switch", { name: "Continuer en arrière-plan" }).click();
        await page.getByRole("button", { name: "Restaurer la sauvegarde" }).click();
        await page.getByRole("alertdialog").waitFor();
        expect(await quitThroughTray(page)).toBe(true);
        await expect.poll(() => page.getByRole("alertdialog").count()).toBe(2);
      },
      options: {
        path: "/settings",
        bridge: {
          backups: [{ createdAt: Date.UTC(2026, 11, 1, 9, 30), files: 3, id: "b-1" }],
          held: ["save_preferences"],
        },
      },
    },
  ])("names $over raised over $under by its own title", async ({ under, over, raise, options }) => {
    const page = await openInterface(session, options);
    await raise(page);
    for (const name of [under, over]) {
      expect(await page.getByRole("alertdialog", { name, exact: true }).count(), name).toBe(1);
    }
    expect(await focusedDialog(page)).toBe(over);
    await page.close();
  });
});
