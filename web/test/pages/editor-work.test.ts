// The workflow editor keeps the user's work: the removal keys act only on a focused canvas, every way out
// of a changed draft asks first, number fields take what the model accepts, drawn connections carry the
// right labels, the history's page line waits for its page, and an export says where its file went.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { starterWorkflow } from "@vorlane/model";
import { engineControl, scripted, sessionForThisFile, stepBack } from "../support/browser";
import { dragBetween, openWorkflowEditor, type EditorOpening } from "../support/editor";
import { connectedTo, TEST_SERVER } from "../support/fixtures";
import type { EngineSeed } from "../support/scripted-engine";

const session = sessionForThisFile();

const COMMAND = "7a1d3b5f-9c2e-4d68-8f44-1c6b2d8e3fa1";
const PROFILES = [
  { id: "legacy", label: "Mon premier bot" },
  { id: "second", label: "Bot des tournois" },
];

function openEditor(engine: EngineSeed = {}, command?: string, beforeOpening?: EditorOpening["beforeOpening"]) {
  const bridge = { ...connectedTo(TEST_SERVER), profiles: PROFILES };
  return openWorkflowEditor(session, { bridge, engine, command, beforeOpening, width: 1400, height: 900 });
}

/** /calcul: the /bonjour template followed by a calculation, whose form has selections. */
function calculation() {
  const base = starterWorkflow();
  return {
    ...base,
    name: "calcul",
    nodes: [
      ...base.nodes,
      {
        id: "sum",
        kind: "math" as const,
        position: { x: 380, y: 300 },
        data: { left: "10", calculation: "add" as const, right: "5", result: "total" },
      },
    ],
    edges: [...base.edges, { id: "to-sum", source: "message", target: "sum", branch: "next" }],
  };
}

const sum = (page: Page) => page.locator('.react-flow__node[data-id="sum"]');
type EngineWindow = { __engine: { refuse: (action: string, error: string | null) => void } };

/** The document as the export file holds it. */
async function exported(page: Page) {
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name: "Exporter" }).click(),
  ]);
  const { readFile } = await import("node:fs/promises");
  return JSON.parse(await readFile(await download.path(), "utf8"));
}

describe("the removal keys", () => {
  // Each case puts the focus somewhere other than the canvas, or the editor in a state where the keys
  // must do nothing, with the message block selected; `after` brings the editor back.
  const cases: { where: string; before: (page: Page) => Promise<void>; after?: (page: Page) => Promise<void> }[] = [
    {
      where: "in an inspector selection",
      before: (page) => page.getByRole("combobox", { name: "Opération de calcul" }).focus(),
    },
    {
      where: "on the canvas's zoom in button",
      before: (page) => page.getByRole("button", { name: "Zoom avant" }).focus(),
    },
    {
      where: "on the canvas's fit button",
      before: (page) => page.getByRole("button", { name: "Centrer le workflow" }).focus(),
    },
    {
      where: "on a palette button",
      before: (page) => page.getByRole("button", { name: "Envoyer un embed" }).focus(),
    },
    {
      where: "on a button of the preview",
      before: async (page) => {
        await page.getByRole("button", { name: "Visualiser" }).click();
        await page.getByRole("dialog", { name: "Aperçu interactif" }).getByRole("button").first().focus();
      },
      after: (page) => page.keyboard.press("Escape"),
    },
    {
      where: "on the closing confirmation",
      before: async (page) => {
        await page.getByRole("textbox", { name: "Description Discord" }).fill("Additionne deux nombres");
        await sum(page).click();
        await page.getByRole("button", { name: "Retour aux commandes" }).click();
      },
      after: (page) => page.getByRole("button", { name: "Annuler" }).click(),
    },
    {
      where: "on the canvas behind the model library",
      before: async (page) => {
        await page.getByRole("button", { name: "Réutiliser" }).click();
        await sum(page).focus();
      },
      after: (page) => page.getByRole("button", { name: "Fermer la bibliothèque" }).click(),
    },
    {
      where: "on the canvas behind the program's close confirmation",
      before: async (page) => {
        await scripted(page, `s.emit("close-confirmation")`);
        await page.getByRole("alertdialog", { name: "Quitter Vorlane ?" }).waitFor();
        await sum(page).focus();
      },
      after: (page) => page.getByRole("alertdialog").getByRole("button", { name: "Annuler" }).click(),
    },
    {
      where: "on the canvas while a save runs",
      before: async (page) => {
        await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
        await page.getByRole("button", { name: "Opération…" }).waitFor();
        await sum(page).focus();
      },
      after: async (page) => {
        await engineControl(page, "release", "saveWorkflow");
        await page.getByText("Brouillon v2 · non publié").waitFor();
      },
    },
  ];

  it("remove nothing unless the canvas has the focus, with no dialog open and no save running", async () => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [calculation()] }] }, "calcul");
    await sum(page).click();
    await engineControl(page, "hold", "saveWorkflow");
    for (const { where, before, after } of cases) {
      await before(page);
      for (const key of ["Delete", "Backspace"]) await page.keyboard.press(key);
      await after?.(page);
      expect(await sum(page).count(), where).toBe(1);
    }
    await sum(page).click();
    await page.keyboard.press("Delete");
    await expect.poll(() => sum(page).count()).toBe(0);
    expect(await page.locator(".react-flow__edge").count()).toBe(1);
    // The trigger shown by the inspector is the block the canvas shows selected.
    expect(await page.locator(".block-inspector h3").textContent()).toBe("Déclencheur slash");
    expect(await page.locator(".react-flow__node.selected").getAttribute("data-id")).toBe("trigger");
    await page.close();
  });
});

describe("the selection", () => {
  // Each case starts with the message block selected with the mouse, then acts with the keyboard alone;
  // the inspector and "Retirer ce bloc" follow the selection the canvas then shows.
  const cases = [
    { keys: ["Tab", "Enter"], shown: "Calculer une valeur", removed: "sum" },
    { keys: ["Tab", " "], shown: "Calculer une valeur", removed: "sum" },
    { keys: ["Escape"], shown: undefined, removed: undefined },
  ];

  it.each(cases)("made with $keys is the one the inspector shows and removes", async ({ keys, shown, removed }) => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [calculation()] }] }, "calcul");
    await page.locator('.react-flow__node[data-id="message"]').click();
    expect(await page.locator(".block-inspector h3").textContent()).toBe("Envoyer un message");
    for (const key of keys) await page.keyboard.press(key);
    const selected = () =>
      page.locator(".react-flow__node.selected").evaluateAll((blocks) => blocks.map((block) => block.dataset.id));
    await expect.poll(selected).toEqual(removed ? [removed] : []);
    if (!shown) {
      await page.getByText("Sélectionnez un bloc dans le canevas.").waitFor();
      expect(await page.getByRole("button", { name: "Retirer ce bloc" }).count()).toBe(0);
      return void (await page.close());
    }
    expect(await page.locator(".block-inspector h3").textContent()).toBe(shown);
    await page.getByRole("button", { name: "Retirer ce bloc" }).click();
    await expect.poll(() => page.locator(`.react-flow__node[data-id="${removed}"]`).count()).toBe(0);
    expect(await page.locator('.react-flow__node[data-id="message"]').count()).toBe(1);
    await page.close();
  });
});

describe("the removal keys on the canvas", () => {
  // Each case selects with the focus left on the canvas's own part that it used; the keys remove it.
  const cases: { what: string; select: (page: Page) => Promise<void>; blocks: number; connections: number }[] = [
    { what: "a clicked block", select: (page) => sum(page).click(), blocks: 2, connections: 1 },
    {
      what: "a connection chosen with the keyboard",
      select: async (page) => {
        await page.locator('.react-flow__edge[data-id="to-sum"]').focus();
        await page.keyboard.press("Enter");
      },
      blocks: 3,
      connections: 1,
    },
    {
      what: "blocks framed with Shift and the mouse",
      select: async (page) => {
        const box = (await sum(page).boundingBox())!;
        await page.keyboard.down("Shift");
        await page.mouse.move(box.x - 30, box.y - 30);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width + 30, box.y + box.height + 30, { steps: 12 });
        await page.mouse.up();
        await page.keyboard.up("Shift");
        await page.locator(".react-flow__nodesselection-rect").waitFor();
      },
      blocks: 2,
      connections: 1,
    },
  ];

  it.each(cases)("remove $what", async ({ select, blocks, connections }) => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [calculation()] }] }, "calcul");
    await select(page);
    await page.keyboard.press("Delete");
    await expect.poll(() => page.locator(".react-flow__node").count()).toBe(blocks);
    expect(await page.locator(".react-flow__edge").count()).toBe(connections);
    await page.close();
  });
});

describe("a block taken back out of the selection with Control and a click", () => {
  // The message and the calculation are selected with Control; one of them is then clicked again with
  // Control: the other stays the only one selected, shown by the inspector and removed by "Retirer ce bloc".
  const cases = [
    { takenOut: "sum", left: "message", shown: "Envoyer un message" },
    { takenOut: "message", left: "sum", shown: "Calculer une valeur" },
  ];

  it.each(cases)("leaves $left alone selected once $takenOut is taken out", async ({ takenOut, left, shown }) => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [calculation()] }] }, "calcul");
    const block = (id: string) => page.locator(`.react-flow__node[data-id="${id}"]`);
    const selected = () =>
      page.locator(".react-flow__node.selected").evaluateAll((blocks) => blocks.map((item) => item.dataset.id));
    await block("message").click();
    await block("sum").click({ modifiers: ["Control"] });
    await expect.poll(selected).toEqual(["message", "sum"]);
    await block(takenOut).click({ modifiers: ["Control"] });
    await expect.poll(selected).toEqual([left]);
    expect(await page.locator(".block-inspector h3").textContent()).toBe(shown);
    await page.getByRole("button", { name: "Retirer ce bloc" }).click();
    await expect.poll(() => block(left).count()).toBe(0);
    expect(await block(takenOut).count()).toBe(1);
    await page.close();
  });
});

describe("the program's close confirmation", () => {
  it("leaves the block behind it where it is: the arrow keys move it only once the question is gone", async () => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [calculation()] }] }, "calcul");
    const state = page.locator(".vorlane-topbar small");
    const place = () => sum(page).evaluate((node) => (node as HTMLElement).style.transform);
    await sum(page).click();
    const first = await place();
    await scripted(page, `s.emit("close-confirmation")`);
    const question = page.getByRole("alertdialog", { name: "Quitter Vorlane ?" });
    await question.waitFor();
    await sum(page).focus();
    for (const key of ["ArrowRight", "ArrowDown", "Enter"]) await page.keyboard.press(key);
    await question.getByRole("button", { name: "Annuler" }).click();
    expect(await place()).toBe(first);
    expect(await state.textContent()).toBe("Brouillon v1 · non publié");

    await sum(page).focus();
    await page.keyboard.press("ArrowRight");
    await expect.poll(place).not.toBe(first);
    await expect.poll(() => state.textContent()).toBe("Brouillon modifié");
    await page.close();
  });
});

/** From now on, notes whether any question is drawn on the page; `wasAsked` reads the note. */
function watchQuestions(page: Page): Promise<void> {
  return page.evaluate(() => {
    const seen = window as unknown as { __asked: boolean };
    seen.__asked = false;
    new MutationObserver(() => {
      if (document.querySelector("[role=alertdialog]")) seen.__asked = true;
    }).observe(document.body, { childList: true, subtree: true });
  });
}

const wasAsked = (page: Page) => page.evaluate(() => (window as unknown as { __asked: boolean }).__asked);

describe("leaving a changed draft", () => {
  // Each way out of the editor, as the user takes it.
  // `before` steps through the pages before the editor opens, so that the history has a step to take.
  const waysOut: {
    way: string;
    before?: (page: Page) => Promise<void>;
    take: (page: Page) => Promise<void>;
    arrived: (page: Page) => Promise<void>;
  }[] = [
    {
      way: "a sidebar link",
      take: (page) => page.locator("nav a[href='/logs']").click(),
      arrived: (page) => page.waitForURL(/\/logs$/),
    },
    {
      way: "a link found with the header search",
      take: async (page) => {
        await page.getByRole("searchbox", { name: "Rechercher une page…" }).fill("param");
        await page.locator("nav a[href='/settings']").click();
      },
      arrived: (page) => page.waitForURL(/\/settings$/),
    },
    {
      way: "the sidebar's local configuration button",
      take: (page) => page.getByRole("button", { name: "Configuration locale" }).click(),
      arrived: (page) => page.waitForURL(/\/settings$/),
    },
    {
      way: "a switch to another bot",
      take: async (page) => {
        await page.getByRole("combobox", { name: "Bot privé actif" }).click();
        await page.getByRole("option", { name: "Bot des tournois" }).click();
      },
      arrived: (page) =>
        page.getByRole("combobox", { name: "Bot privé actif" }).getByText("Bot des tournois").waitFor(),
    },
    {
      way: "a step back through the history (back button, mouse, Alt+Left)",
      before: async (page) => {
        await page.locator("nav a[href='/logs']").click();
        await page.locator("nav a[href='/commands']").click();
      },
      take: stepBack,
      arrived: (page) => page.waitForURL(/\/logs$/),
    },
    {
      way: "a step forward through the history",
      before: async (page) => {
        await page.locator("nav a[href='/logs']").click();
        await page.waitForURL(/\/logs$/);
        await page.evaluate(() => history.back());
        await page.waitForURL(/\/commands$/);
      },
      take: (page) => page.evaluate(() => history.forward()),
      arrived: (page) => page.waitForURL(/\/logs$/),
    },
  ];

  it.each(waysOut)("asks before leaving through $way, and stays when refused", async ({ before, take, arrived }) => {
    const page = await openEditor({}, undefined, before);
    const question = page.getByRole("alertdialog", { name: "Fermer ce brouillon ?" });
    await take(page);
    await question.getByRole("button", { name: "Annuler" }).click();
    expect(await page.locator(".workflow-vorlane").count()).toBe(1);
    await expect.poll(() => new URL(page.url()).pathname).toBe("/commands");

    await take(page);
    await question.getByRole("button", { name: "Fermer sans enregistrer" }).click();
    await arrived(page);
    await expect.poll(() => page.locator(".workflow-vorlane").count()).toBe(0);
    await page.close();
  });

  // A way out taken while a save runs waits for it: the question, if any, then says what is really lost.
  const duringSave = [
    { way: "a sidebar link", refusal: null, take: (page: Page) => page.locator("nav a[href='/logs']").click() },
    { way: "a step back", refusal: null, take: stepBack },
    {
      way: "a sidebar link",
      refusal: "Moteur arrêté.",
      take: (page: Page) => page.locator("nav a[href='/logs']").click(),
    },
  ];

  it.each(duringSave)(
    "waits for a running save before $way leaves, and asks only if it failed ($refusal)",
    async ({ take, refusal }) => {
      const page = await openEditor({}, undefined, async (commands) => {
        await commands.locator("nav a[href='/logs']").click();
        await commands.locator("nav a[href='/commands']").click();
      });
      await watchQuestions(page);
      await engineControl(page, "hold", "saveWorkflow");
      if (refusal)
        await page.evaluate(
          (error) => (window as unknown as EngineWindow).__engine.refuse("saveWorkflow", error),
          refusal,
        );
      await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
      await page.getByRole("button", { name: "Opération…" }).waitFor();
      await take(page);
      // The page stays as it is until the save has ended, whatever address a step of the history reached.
      expect(await page.locator(".breadcrumb strong").textContent()).toBe("Commandes");
      expect(await page.locator(".workflow-vorlane").count()).toBe(1);
      await engineControl(page, "release", "saveWorkflow");

      const toast = page.locator(".toast span");
      if (refusal === null) {
        await page.waitForURL(/\/logs$/);
        expect(await toast.textContent()).toBe(
          "Brouillon enregistré sur ce PC. Il n’est pas encore modifié dans Discord.",
        );
        expect(await wasAsked(page)).toBe(false);
      } else {
        await page.getByRole("alertdialog", { name: "Fermer ce brouillon ?" }).waitFor();
        expect(await toast.textContent()).toBe(refusal);
        await page.getByRole("button", { name: "Annuler" }).click();
        await expect.poll(() => new URL(page.url()).pathname).toBe("/commands");
        expect(await page.getByText("Brouillon local non enregistré").count()).toBe(1);
      }
      await page.close();
    },
  );

  // A step through the history is the one way out taken while a dialog of the editor is open: its
  // question is drawn over that dialog and keeps the keyboard to itself.
  it.each(["Visualiser", "Historique"])(
    "keeps Tab and Escape on the question asked over the %s dialog, which stays open",
    async (opener) => {
      const page = await openEditor({ workflows: [{ id: COMMAND, versions: [calculation()] }] }, "calcul", (commands) =>
        commands
          .locator("nav a[href='/logs']")
          .click()
          .then(() => commands.locator("nav a[href='/commands']").click()),
      );
      await page.getByRole("textbox", { name: "Nom slash" }).fill("calcul2");
      await page.getByRole("button", { name: opener, exact: true }).click();
      const behind = page.getByRole("dialog");
      await behind.waitFor();
      await stepBack(page);
      const question = page.getByRole("alertdialog", { name: "Fermer ce brouillon ?" });
      await question.waitFor();
      const focusInQuestion = () =>
        page.evaluate(() => document.activeElement?.closest("[role=alertdialog]")?.textContent?.includes("brouillon"));
      for (const key of ["Tab", "Tab", "Shift+Tab"]) {
        await page.keyboard.press(key);
        expect(await focusInQuestion()).toBe(true);
      }
      await page.keyboard.press("Escape");
      await expect.poll(() => question.count()).toBe(0);
      expect(await behind.count()).toBe(1);
      expect(new URL(page.url()).pathname).toBe("/commands");

      // A click on the question's backdrop takes the focus off it: Tab comes back to the question, and
      // Escape answers only the question.
      await stepBack(page);
      await question.waitFor();
      await page.mouse.click(4, 4);
      await page.keyboard.press("Tab");
      expect(await focusInQuestion()).toBe(true);
      await page.mouse.click(4, 4);
      await page.keyboard.press("Escape");
      await expect.poll(() => question.count()).toBe(0);
      expect(await behind.count()).toBe(1);
      await page.close();
    },
  );

  it("waits for a version being restored before a step back leaves, and then leaves without asking", async () => {
    const versions = [calculation(), { ...calculation(), description: "Deuxième version" }];
    const page = await openEditor({ workflows: [{ id: COMMAND, versions }] }, "calcul", async (commands) => {
      await commands.locator("nav a[href='/logs']").click();
      await commands.locator("nav a[href='/commands']").click();
    });
    await page.getByRole("textbox", { name: "Nom slash" }).fill("calcul2");
    await page.getByRole("button", { name: "Historique", exact: true }).click();
    await engineControl(page, "hold", "restoreWorkflowVersion");
    await page.getByRole("button", { name: "Restaurer v1" }).click();
    await page.getByRole("button", { name: "Restaurer en brouillon" }).click();
    await page.getByRole("button", { name: "Fermer l’historique" }).and(page.locator(":disabled")).waitFor();
    await watchQuestions(page);
    await stepBack(page);
    expect(await page.locator(".breadcrumb strong").textContent()).toBe("Commandes");
    await engineControl(page, "release", "restoreWorkflowVersion");
    await page.waitForURL(/\/logs$/);
    expect(await wasAsked(page)).toBe(false);
    await page.close();
  });

  it("leaves a saved draft without asking", async () => {
    const page = await openEditor();
    await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
    await page.getByText("Brouillon v1 · non publié").waitFor();
    await page.locator("nav a[href='/logs']").click();
    await page.waitForURL(/\/logs$/);
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await page.close();
  });
});

describe("the property forms' numbers", () => {
  const cases = [
    { field: "Nombre minimum", typed: "-5", stored: -5, key: "min" },
    { field: "Nombre maximum", typed: "-1", stored: -1, key: "max" },
  ];

  it("take a negative number typed key by key", async () => {
    const page = await openEditor();
    await page.getByRole("button", { name: "Tirer un nombre" }).click();
    for (const { field, typed } of cases) {
      const input = page.getByRole("spinbutton", { name: field });
      await input.click();
      await input.press("ControlOrMeta+A");
      await page.keyboard.press("Backspace");
      await page.keyboard.type(typed);
      expect(await input.inputValue(), field).toBe(typed);
    }
    const block = (await exported(page)).nodes[2];
    for (const { key, stored } of cases) expect(block.data[key], key).toBe(stored);
    await page.close();
  });

  // What a field shows once left, and what the document then holds: a field holding no number stores 0.
  const left = [
    { field: "Cooldown en secondes", key: "cooldown", typed: "-", shown: "0", stored: 0 },
    { field: "Cooldown en secondes", key: "cooldown", typed: "", shown: "0", stored: 0 },
    { field: "Nombre minimum", key: "min", typed: "-", shown: "0", stored: 0 },
    { field: "Nombre maximum", key: "max", typed: "-7", shown: "-7", stored: -7 },
  ];

  it.each(left)(
    "show what they store once left holding “$typed” ($field)",
    async ({ field, key, typed, shown, stored }) => {
      const page = await openEditor();
      const trigger = field === "Cooldown en secondes";
      if (!trigger) await page.getByRole("button", { name: "Tirer un nombre" }).click();
      const input = page.getByRole("spinbutton", { name: field });
      await input.click();
      await input.press("ControlOrMeta+A");
      await page.keyboard.press("Backspace");
      await page.keyboard.type(typed);
      await page.keyboard.press("Tab");
      expect(await input.inputValue()).toBe(shown);
      expect((await exported(page)).nodes[trigger ? 0 : 2].data[key]).toBe(stored);
      await page.close();
    },
  );

  // A number past the range of a double reads the field's own bound when the command is checked.
  const huge = [
    { field: "Cooldown en secondes", bound: "Nombre trop grand : au plus 3600." },
    { field: "Nombre maximum", bound: "Nombre trop grand : au plus 1000000." },
  ];

  it.each(huge)("refuse a huge number with their own bound ($field)", async ({ field, bound }) => {
    const page = await openEditor();
    if (field !== "Cooldown en secondes") await page.getByRole("button", { name: "Tirer un nombre" }).click();
    await page.getByRole("spinbutton", { name: field }).fill("99999999999999999999");
    await page.getByRole("button", { name: "Valider" }).click();
    await page.locator(".toast", { hasText: bound }).waitFor();
    await page.close();
  });

  it("keep an emptied cooldown empty while a new one is typed", async () => {
    const page = await openEditor();
    const cooldown = page.getByRole("spinbutton", { name: "Cooldown en secondes" });
    await cooldown.click();
    await cooldown.press("ControlOrMeta+A");
    await page.keyboard.press("Backspace");
    await page.keyboard.type("30");
    expect(await cooldown.inputValue()).toBe("30");
    expect((await exported(page)).nodes[0].data.cooldown).toBe(30);
    await page.close();
  });
});

describe("a connection drawn on the canvas", () => {
  const cases = [
    { block: "Menu déroulant", output: "choice:a", label: null },
    { block: "Condition SI / SINON", output: "true", label: "Oui" },
    { block: "Condition SI / SINON", output: "false", label: "Non" },
  ];

  it.each(cases)("from the $output output of $block is labelled $label", async ({ block, output, label }) => {
    const page = await openEditor();
    await page.getByRole("button", { name: block }).click();
    const added = page.locator(".react-flow__node").nth(2);
    await added.waitFor();
    await dragBetween(
      page,
      `.react-flow__node >> nth=2 >> .react-flow__handle[data-handleid="${output}"]`,
      '.react-flow__node[data-id="message"] .react-flow__handle.target',
    );
    const edge = page.locator(".react-flow__edge").nth(1);
    await edge.waitFor();
    expect(await edge.locator(".react-flow__edge-text").count()).toBe(label === null ? 0 : 1);
    if (label !== null) expect(await edge.locator(".react-flow__edge-text").textContent()).toBe(label);
    await page.close();
  });
});

describe("the history's page line", () => {
  it("keeps the loading state and the known count while the next page loads", async () => {
    const versions = Array.from({ length: 21 }, () => starterWorkflow());
    const page = await openEditor({ workflows: [{ id: COMMAND, versions }] }, "bonjour");
    await page.getByRole("button", { name: "Historique" }).click();
    const history = page.getByRole("dialog", { name: "Historique de /bonjour" });
    await history.getByText("Page 1 · 21 version(s)").waitFor();
    await engineControl(page, "hold", "listWorkflowVersions");
    await history.getByRole("button", { name: "Suivant" }).click();
    await history.getByRole("status").filter({ hasText: "Chargement des versions…" }).waitFor();
    expect(await history.getByText("Page 2 · 21 version(s)").count()).toBe(1);
    expect(await history.locator("article").count()).toBe(0);
    expect(await history.getByRole("button", { name: "Suivant" }).isDisabled()).toBe(true);

    await engineControl(page, "release", "listWorkflowVersions");
    await expect.poll(() => history.locator("article strong").allTextContents()).toEqual(["Version 1 · /bonjour"]);
    expect(await history.getByRole("status").count()).toBe(0);
    await page.close();
  });
});

describe("the export", () => {
  it("says where the program saved the file, or that it could not", async () => {
    const page = await openEditor();
    const toast = page.locator(".toast span");
    // The program names the address that the page handed over, so that each outcome reaches its export.
    const told = async (outcome: object) => {
      const [download] = await Promise.all([
        page.waitForEvent("download"),
        page.getByRole("button", { name: "Exporter" }).click(),
      ]);
      const word = JSON.stringify({ ...outcome, source: download.url() });
      await scripted(page, `s.emit("download-finished", ${word})`);
    };
    await told({ path: "/home/ana/Téléchargements/bonjour.json" });
    await expect.poll(() => toast.textContent()).toBe("Export enregistré dans /home/ana/Téléchargements/bonjour.json.");
    await told({ failed: true });
    await expect.poll(() => toast.textContent()).toBe("Export impossible : le fichier n’a pas pu être enregistré.");
    await page.close();
  });
});
