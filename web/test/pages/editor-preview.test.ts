import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { newBlockData, RENDERED_TEXT_TOO_LONG, starterWorkflow, type WorkflowDocument } from "@vorlane/model";
import { DAMAGED_VERSION } from "@vorlane/model";
import { engineRequests, openInterface, sessionForThisFile } from "../support/browser";
import type { EngineSeed } from "../support/scripted-engine";

const GUILD = "300000000000000001";
const GENERAL = "300000000000000010";
const COMMAND = "6f0c2f4e-8d1b-4a57-9e33-0b5a1c7d2e90";

const session = sessionForThisFile();

const bridge = {
  status: { status: "connected", guilds: [{ id: GUILD, name: "Serveur de test", memberCount: 3 }] },
};
const guildData = {
  channels: [
    { id: GENERAL, name: "general" },
    { id: "300000000000000011", name: "annonces" },
  ],
  roles: [{ id: "300000000000000020", name: "Membre", assignable: true }],
};

/** /salon: a condition on the channel, then a message on each side. */
function channelTest(): WorkflowDocument {
  const base = starterWorkflow();
  return {
    ...base,
    name: "salon",
    nodes: [
      base.nodes[0]!,
      { id: "test", kind: "condition", position: { x: 380, y: 150 }, data: { field: "channelIs", value: GENERAL } },
      { id: "yes", kind: "message", position: { x: 680, y: 80 }, data: { text: "Dans #general" } },
      { id: "no", kind: "message", position: { x: 680, y: 220 }, data: { text: "Ailleurs" } },
    ],
    edges: [
      { id: "e1", source: "trigger", target: "test", branch: "next" },
      { id: "e2", source: "test", target: "yes", branch: "true" },
      { id: "e3", source: "test", target: "no", branch: "false" },
    ],
  };
}

/** /sondage: a menu, a form on the first option, then a message using both answers. */
function survey(): WorkflowDocument {
  const base = starterWorkflow();
  return {
    ...base,
    name: "sondage",
    nodes: [
      base.nodes[0]!,
      { id: "pick", kind: "menu", position: { x: 380, y: 150 }, data: newBlockData("menu") },
      { id: "ask", kind: "form", position: { x: 680, y: 80 }, data: newBlockData("form") },
      {
        id: "thanks",
        kind: "message",
        position: { x: 980, y: 80 },
        data: { text: "Merci {var:prenom}, choix {var:selection}" },
      },
      { id: "other", kind: "message", position: { x: 680, y: 220 }, data: { text: "Option B" } },
    ],
    edges: [
      { id: "e1", source: "trigger", target: "pick", branch: "next" },
      { id: "e2", source: "pick", target: "ask", branch: "choice:a" },
      { id: "e3", source: "pick", target: "other", branch: "choice:b" },
      { id: "e4", source: "ask", target: "thanks", branch: "next" },
    ],
  };
}

async function openEditor(engine: EngineSeed, commandName?: string): Promise<Page> {
  const page = await openInterface(session, { path: "/commands", bridge, engine: { guildData, ...engine } });
  if (commandName) {
    await page
      .locator(".workflow-row", { hasText: `/${commandName}` })
      .getByRole("button", { name: "Ouvrir l’éditeur" })
      .click();
  } else {
    await page.getByRole("button", { name: "Créer une commande" }).first().click();
  }
  await page.locator(".workflow-vorlane").waitFor();
  return page;
}

const transcript = (page: Page) => page.locator(".preview-transcript");
const phaseOf = (page: Page, id: string) =>
  page.locator(`.debug-graph [data-node-id="${id}"]`).getAttribute("data-phase");

/** /doubler: a variable set to "xy", then 22 blocks that each double it, then a message. */
function doubling(): WorkflowDocument {
  const base = starterWorkflow();
  const blocks = Array.from({ length: 23 }, (_, index) => ({
    id: `set${index}`,
    kind: "setVariable" as const,
    position: { x: 380 + 300 * index, y: 150 },
    data: { key: "a", value: index === 0 ? "xy" : "{var:a}{var:a}" },
  }));
  const message = {
    id: "end",
    kind: "message" as const,
    position: { x: 380 + 300 * 23, y: 150 },
    data: { text: "{var:a}" },
  };
  const nodes = [base.nodes[0]!, ...blocks, message];
  return {
    ...base,
    name: "doubler",
    nodes,
    edges: nodes.slice(1).map((node, index) => ({
      id: `e${index}`,
      source: nodes[index]!.id,
      target: node.id,
      branch: "next",
    })),
  };
}

describe("the preview of the editor", () => {
  it("previews /bonjour and shows its message", async () => {
    const page = await openEditor({});
    const opener = page.getByRole("button", { name: "Visualiser" });
    await opener.click();
    const overlay = page.getByRole("dialog", { name: "Aperçu interactif" });
    await expect.poll(() => overlay.locator("h2").textContent()).toBe("Visualiser /bonjour");
    await expect.poll(() => page.locator(".preview-channel").textContent()).toBe("# general");
    await overlay.getByRole("button", { name: "Exécuter l’aperçu" }).click();
    await expect
      .poll(() => transcript(page).locator(".preview-message p").allTextContents())
      .toEqual(["Bonjour Visiteur ! Bienvenue sur Serveur de démonstration."]);
    await expect.poll(() => page.locator(".preview-visited").textContent()).toBe("Terminé · 2 blocs");
    expect(await phaseOf(page, "message")).toBe("exit");

    await overlay.getByRole("button", { name: "Fermer l’aperçu" }).click();
    await expect.poll(() => overlay.count()).toBe(0);
    expect(await opener.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.close();
  });

  it("ends a command that doubles a text past the bound with its sentence, without freezing the page", async () => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [doubling()] }] }, "doubler");
    await page.getByRole("button", { name: "Visualiser" }).click();
    const overlay = page.getByRole("dialog", { name: "Aperçu interactif" });
    await overlay.getByRole("button", { name: "Exécuter l’aperçu" }).click();
    // A generous bound: it tells a run that ends at its thirteenth block from a page frozen for minutes.
    await overlay.getByRole("alert").filter({ hasText: RENDERED_TEXT_TOO_LONG }).waitFor({ timeout: 20_000 });
    expect(await phaseOf(page, "set12")).toBe("error");
    expect(await transcript(page).locator(".preview-message").count()).toBe(0);
    const shown = JSON.parse((await overlay.getByLabel("Variables de débogage").textContent())!);
    expect(Object.keys(shown)).toEqual(["a"]);
    expect(shown.a).toHaveLength(4096);
    await page.close();
  });

  it("steps through a condition and shows both of its phases in the graph", async () => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [channelTest()] }] }, "salon");
    await page.getByRole("button", { name: "Visualiser" }).click();
    await page.getByRole("checkbox", { name: "Exécuter pas à pas" }).check();
    await page.getByRole("button", { name: "Exécuter l’aperçu" }).click();
    const next = page.getByRole("button", { name: "Pas suivant" });

    await expect.poll(() => next.isEnabled()).toBe(true);
    expect(await phaseOf(page, "trigger")).toBe("enter");
    await next.click();
    await expect.poll(() => phaseOf(page, "test")).toBe("enter");
    expect(await page.locator('[data-node-id="test"] rect').getAttribute("stroke")).toBe("#ceabff");
    expect(await phaseOf(page, "trigger")).toBe("exit");
    await next.click();
    await expect.poll(() => phaseOf(page, "yes")).toBe("enter");
    expect(await phaseOf(page, "test")).toBe("exit");
    expect(await page.locator('[data-node-id="test"] rect').getAttribute("fill")).toBe("#123c34");
    expect(await phaseOf(page, "no")).toBe("pending");
    await next.click();
    await expect
      .poll(() => transcript(page).locator(".preview-message p").allTextContents())
      .toEqual(["Dans #general"]);
    expect(await page.locator(".debug-steps button").allTextContents()).toEqual([
      "trigger · Début",
      "trigger · Terminé",
      "test · Début",
      "test · Terminé",
      "yes · Début",
      "yes · Terminé",
    ]);
    await page.close();
  });

  it("answers a simulated menu and a form", async () => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [survey()] }] }, "sondage");
    await page.getByRole("button", { name: "Visualiser" }).click();
    await page.getByRole("button", { name: "Exécuter l’aperçu" }).click();
    await page.getByRole("combobox", { name: "Menu simulé" }).click();
    await page.getByRole("option", { name: "Option A" }).click();
    await page.getByRole("button", { name: "Ouvrir le formulaire" }).click();
    await page.getByRole("textbox", { name: "Votre prénom" }).fill("Ada");
    await page.getByRole("button", { name: "Envoyer le formulaire" }).click();
    await expect
      .poll(() => transcript(page).locator(".preview-message p").allTextContents())
      .toEqual(["Merci Ada, choix a"]);
    expect(await page.locator(".preview-visited").textContent()).toBe("menu → form → Terminé · 4 blocs");
    await page.close();
  });
});

describe("the reusable-block library", () => {
  it("stores the open command as a model and inserts it as a reusable block", async () => {
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [starterWorkflow()] }] }, "bonjour");
    await page.getByRole("button", { name: "Réutiliser" }).click();
    const library = page.getByRole("dialog", { name: "Bibliothèque de blocs réutilisables" });
    await expect.poll(() => library.textContent()).toContain("Aucun modèle enregistré pour ce bot et ce serveur.");
    await library.getByRole("textbox", { name: "Nom du modèle réutilisable" }).fill("Salutation");
    await library.getByRole("button", { name: "Enregistrer ce workflow comme modèle" }).click();
    await expect
      .poll(() => page.locator(".toast span").textContent())
      .toBe("Modèle réutilisable enregistré. Aucun changement publié.");
    await expect.poll(() => library.locator("article strong").allTextContents()).toEqual(["Salutation · v1"]);
    expect(await engineRequests(page, "saveComposition")).toEqual([
      { action: "saveComposition", guildId: GUILD, name: "Salutation", document: starterWorkflow() },
    ]);

    await library.getByRole("button", { name: "Insérer Salutation" }).click();
    await expect.poll(() => library.count()).toBe(0);
    await expect.poll(() => page.locator(".vorlane-limit strong").textContent()).toBe("3 blocs");
    expect(await page.locator(".vorlane-topbar small").textContent()).toBe("Brouillon modifié");
    expect(await page.locator(".block-inspector h3").textContent()).toBe("Bloc réutilisable");
    await page.close();
  });

  it("shows a failed listing as its alert, without saying that no model is stored", async () => {
    const page = await openEditor(
      {
        workflows: [{ id: COMMAND, versions: [starterWorkflow()] }],
        refusals: { listCompositions: "Base du moteur indisponible." },
      },
      "bonjour",
    );
    await page.getByRole("button", { name: "Réutiliser" }).click();
    const library = page.getByRole("dialog", { name: "Bibliothèque de blocs réutilisables" });
    await library.getByRole("alert").filter({ hasText: "Base du moteur indisponible." }).waitFor();
    expect(await library.textContent()).not.toContain("Aucun modèle enregistré");
    await page.close();
  });
});

describe("the version history", () => {
  it("refuses a version found damaged once asked for in its own alert, for a preview as for a restore, and the editor keeps its draft", async () => {
    // Listed whole, its name and its list of blocks intact: the fault lies in a block.
    const damaged = { ...starterWorkflow(), nodes: [{ id: "bloc" }] };
    const page = await openEditor({ workflows: [{ id: COMMAND, versions: [damaged, starterWorkflow()] }] }, "bonjour");
    const description = page.getByRole("textbox", { name: "Description Discord" });
    await description.fill("Brouillon en cours");
    await page.getByRole("button", { name: "Historique" }).click();
    const history = page.getByRole("dialog", { name: "Historique de /bonjour" });

    await history.getByRole("button", { name: "Visualiser v1" }).click();
    await history.getByRole("alert").filter({ hasText: DAMAGED_VERSION }).waitFor();
    expect(await page.getByRole("dialog", { name: "Aperçu interactif" }).count()).toBe(0);

    await history.getByRole("button", { name: "Restaurer v1" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Restaurer en brouillon" }).click();
    await expect.poll(() => history.getByRole("button", { name: "Restaurer v1" }).isEnabled()).toBe(true);
    expect(await history.getByRole("alert").textContent()).toBe(DAMAGED_VERSION);

    await history.getByRole("button", { name: "Fermer l’historique" }).click();
    expect(await description.inputValue()).toBe("Brouillon en cours");
    expect(await page.locator(".vorlane-topbar small").textContent()).toBe("Brouillon modifié");
    await page.close();
  });

  it("pages 20 versions at a time, previews one and restores another as the draft", async () => {
    const versions = Array.from({ length: 21 }, (_, index) => ({
      ...starterWorkflow(),
      description: `Version numéro ${index + 1}`,
    }));
    const page = await openEditor({ workflows: [{ id: COMMAND, versions, publishedRevision: 20 }] }, "bonjour");
    await page.getByRole("button", { name: "Historique" }).click();
    const history = page.getByRole("dialog", { name: "Historique de /bonjour" });
    await expect.poll(() => history.locator("article").count()).toBe(20);
    expect(await history.getByText("Page 1 · 21 version(s)").count()).toBe(1);
    expect(await history.locator("article small").nth(1).textContent()).toBe("Version actuellement publiée");
    await history.getByRole("button", { name: "Suivant" }).click();
    await expect.poll(() => history.locator("article strong").allTextContents()).toEqual(["Version 1 · /bonjour"]);
    expect(await history.getByRole("button", { name: "Suivant" }).isDisabled()).toBe(true);

    await history.getByRole("button", { name: "Visualiser v1" }).click();
    const overlay = page.getByRole("dialog", { name: "Aperçu interactif" });
    await expect.poll(() => overlay.count()).toBe(1);
    expect(await history.count()).toBe(0);
    await page.keyboard.press("Escape");
    await expect.poll(() => overlay.count()).toBe(0);

    await page.getByRole("button", { name: "Historique" }).click();
    await history.getByRole("button", { name: "Suivant" }).click();
    await history.getByRole("button", { name: "Restaurer v1" }).click();
    const confirmation = page.getByRole("alertdialog");
    expect(await confirmation.textContent()).toContain(
      "L’historique et la commande publiée sur Discord restent conservés.",
    );
    await confirmation.getByRole("button", { name: "Restaurer en brouillon" }).click();
    await expect
      .poll(() => page.locator(".toast span").textContent())
      .toBe("Version restaurée en brouillon. Republiez explicitement pour changer la commande Discord.");
    expect(await history.count()).toBe(0);
    expect(await page.locator(".vorlane-topbar small").textContent()).toBe("Brouillon v22 · publié v20");
    expect(await page.getByRole("textbox", { name: "Description Discord" }).inputValue()).toBe("Version numéro 1");
    expect(await engineRequests(page, "restoreWorkflowVersion")).toEqual([
      { action: "restoreWorkflowVersion", guildId: GUILD, id: COMMAND, revision: 1, expectedRevision: 21 },
    ]);
    await page.close();
  });
});
