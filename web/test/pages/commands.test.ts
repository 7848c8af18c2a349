import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { JSON_TOO_DEEP } from "@vorlane/model";
import { openInterface, recordedCalls, scripted, sessionForThisFile } from "../support/browser";
import { dragBetween } from "../support/editor";
import type { EngineSeed } from "../support/scripted-engine";

const session = sessionForThisFile();

const GUILD = "223456789012345678";
const OTHER_GUILD = "323456789012345678";
const connectedTo = (...guilds: { id: string; name: string }[]) => ({
  status: { status: "connected", guilds: guilds.map((guild) => ({ ...guild, memberCount: 5 })) },
});
const FORT = { id: GUILD, name: "Fort" };
const PORT = { id: OTHER_GUILD, name: "Port" };

const document = (name: string, nodes = 2) => ({
  schemaVersion: 1,
  name,
  description: `Commande ${name}`,
  nodes: [
    {
      id: "trigger",
      position: { x: 80, y: 150 },
      kind: "slash",
      data: { allowedRoles: [], allowedChannels: [], permissions: "0", cooldown: 5, ephemeral: true },
    },
    ...Array.from({ length: nodes - 1 }, (_, index) => ({
      id: `m${index}`,
      position: { x: 380 + 300 * index, y: 150 },
      kind: "message",
      data: { text: `Message ${index}` },
    })),
  ],
  edges: Array.from({ length: nodes - 1 }, (_, index) => ({
    id: `e${index}`,
    source: index === 0 ? "trigger" : `m${index - 1}`,
    target: `m${index}`,
    branch: "next",
  })),
});

const RECORDS = [
  {
    id: "0b8f2a6e-0d1c-4c55-9a43-8f7a1c2d3e4f",
    revision: 3,
    publishedRevision: 2,
    enabled: true,
    draft: document("regles", 3),
    published: document("regles", 3),
  },
  {
    id: "1c9f2a6e-0d1c-4c55-9a43-8f7a1c2d3e4f",
    revision: 1,
    publishedRevision: 0,
    enabled: false,
    draft: document("jeu"),
  },
];

async function engineCalls(page: Page, action?: string) {
  return (await recordedCalls(page, "engine_request"))
    .map((call) => call.args?.payload as Record<string, unknown>)
    .filter((payload) => !action || payload.action === action);
}

async function openEditor(engine: EngineSeed = {}, guilds = [FORT]): Promise<Page> {
  const page = await openInterface(session, {
    path: "/commands",
    bridge: connectedTo(...guilds),
    engine,
    width: 1400,
    height: 1100,
  });
  await page.getByRole("button", { name: "Créer une commande" }).first().click();
  await page.locator(".react-flow__node").nth(1).waitFor();
  return page;
}

const toast = (page: Page, text: string) => page.locator(".toast", { hasText: text }).waitFor();
const edgeCount = (page: Page) => page.locator(".react-flow__edge").count();

async function exported(page: Page) {
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.getByRole("button", { name: "Exporter" }).click(),
  ]);
  const path = await download.path();
  const { readFile } = await import("node:fs/promises");
  return { name: download.suggestedFilename(), document: JSON.parse(await readFile(path, "utf8")) };
}

describe("commands page", () => {
  it("lists the commands with their states and switches one off", async () => {
    const page = await openInterface(session, {
      path: "/commands",
      bridge: connectedTo(FORT),
      engine: { workflows: RECORDS },
    });
    const rows = page.locator(".workflow-row");
    await expect.poll(() => rows.count()).toBe(2);
    expect(await rows.nth(0).innerText()).toMatch(
      /\/regles[\s\S]*Brouillon v3 · publié v2 · 3 blocs[\s\S]*Version publiée/,
    );
    expect(await rows.nth(1).innerText()).toMatch(
      /\/jeu[\s\S]*Brouillon v1 · jamais publié · 2 blocs[\s\S]*Désactivée/,
    );
    await expect.poll(() => page.locator(".section-heading").innerText()).toMatch(/2 sur ce serveur/);
    expect(await page.locator(".status-badge.success").count()).toBe(1);

    await page.getByRole("button", { name: "Désactiver regles" }).click();
    await toast(page, "Commande désactivée dans le moteur. Configuration conservée.");
    expect(await engineCalls(page, "setWorkflowEnabled")).toEqual([
      { action: "setWorkflowEnabled", guildId: GUILD, id: RECORDS[0].id, enabled: false },
    ]);
    await page.getByRole("button", { name: "Réactiver jeu" }).click();
    await toast(page, "Commande réactivée. Republiez-la sur Discord.");
    await expect.poll(() => rows.nth(0).innerText()).toMatch(/Désactivée/);
    await page.close();
  });

  it("publishes /ping for the chosen server, and shows a failed list as an alert with a count of 0", async () => {
    const page = await openInterface(session, {
      path: "/commands",
      bridge: connectedTo(FORT),
      engine: { refusals: { listWorkflows: "Base du moteur indisponible." } },
    });
    await page.getByRole("alert").filter({ hasText: "Base du moteur indisponible." }).waitFor();
    expect(await page.locator(".section-heading span").innerText()).toBe("0 sur ce serveur");
    await page.getByRole("button", { name: "Publier /ping sur Discord" }).click();
    await expect
      .poll(async () => (await recordedCalls(page, "runtime_action")).map((call) => call.args?.action))
      .toContain("publishPing");
    const ping = (await recordedCalls(page, "runtime_action")).find((call) => call.args?.action === "publishPing");
    expect(ping?.args).toEqual({ botId: "legacy", action: "publishPing", guildId: GUILD });
    await page.close();
  });

  it("counts only the commands it lists: none once the bot is stopped, none beside a failed refresh", async () => {
    const page = await openInterface(session, {
      path: "/commands",
      bridge: connectedTo(FORT),
      engine: { workflows: [RECORDS[0]] },
    });
    const count = page.locator(".section-heading span");
    const row = page.locator(".workflow-row");
    await row.waitFor();
    expect(await count.innerText()).toBe("1 sur ce serveur");

    await scripted(page, `s.setStatus("legacy", { status: "stopped" })`);
    await page.getByText("Connectez votre bot pour publier").waitFor();
    expect(await count.innerText()).toBe("0 sur ce serveur");

    await scripted(page, `s.setStatus("legacy", { status: "connected" })`);
    await row.waitFor();
    expect(await count.innerText()).toBe("1 sur ce serveur");
    await scripted(page, `window.__engine.refuse("listWorkflows", "Base du moteur indisponible.")`);
    await page.getByRole("button", { name: "Désactiver regles" }).click();
    await page.getByRole("alert").filter({ hasText: "Base du moteur indisponible." }).waitFor();
    expect(await count.innerText()).toBe("0 sur ce serveur");
    await page.close();
  });

  it("shows the loading line until the editor's chunk arrives, and fetches it only once", async () => {
    const page = await openInterface(session, { path: "/commands", bridge: {} });
    const fetched: string[] = [];
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/assets\/WorkflowEditor-[^/]+\.js$/, async (route) => {
      fetched.push(route.request().url());
      await held;
      await route.continue();
    });
    await page.getByRole("button", { name: "Créer une commande" }).first().click();
    await page.getByText("Chargement de l’éditeur de commandes…").waitFor();
    release();
    await page.locator(".react-flow__node").nth(1).waitFor();
    await page.getByRole("button", { name: "Retour aux commandes" }).click();
    await page.getByRole("button", { name: "Fermer sans enregistrer" }).click();
    await page.getByRole("button", { name: "Ouvrir le modèle /bonjour" }).click();
    await page.locator(".react-flow__node").nth(1).waitFor();
    expect(fetched).toHaveLength(1);
    await page.close();
  });

  it("opens the editor without a connection, and not while connected with no server chosen", async () => {
    const offline = await openInterface(session, { path: "/commands", bridge: {} });
    await offline.getByText("Connectez votre bot pour publier").waitFor();
    await offline.getByRole("button", { name: "Ouvrir le modèle /bonjour" }).click();
    await offline.getByText("Brouillon local non enregistré").waitFor();
    await offline.getByText("Édition locale · sauvegarde et publication nécessitent un bot connecté").waitFor();
    expect(await offline.getByRole("button", { name: "Enregistrer", exact: true }).isDisabled()).toBe(true);
    await offline.close();

    const undecided = await openInterface(session, {
      path: "/commands",
      bridge: connectedTo(FORT, { id: OTHER_GUILD, name: "Port" }),
    });
    await undecided.getByText("Choisissez le serveur de vos commandes").waitFor();
    for (const name of ["Créer une commande", "Ouvrir le modèle /bonjour"]) {
      expect(await undecided.getByRole("button", { name }).first().isDisabled()).toBe(true);
    }
    await undecided.close();
  });
});

describe("workflow editor", () => {
  it("adds a dragged block, connects it, and refuses a loop and a connection into the trigger", async () => {
    const page = await openEditor();
    await page
      .getByRole("button", { name: "Envoyer un embed" })
      .dragTo(page.locator(".flow-surface"), { targetPosition: { x: 200, y: 200 } });
    const embed = '.react-flow__node:has([data-kind="embed"])';
    await page.locator(embed).waitFor();
    await page.getByRole("heading", { name: "Envoyer un embed" }).waitFor();
    await expect.poll(() => page.locator(".vorlane-limit strong").innerText()).toBe("3 blocs");

    await dragBetween(
      page,
      '.react-flow__node[data-id="message"] .react-flow__handle.source',
      `${embed} .react-flow__handle.target`,
    );
    await expect.poll(() => edgeCount(page)).toBe(2);
    await dragBetween(
      page,
      `${embed} .react-flow__handle.source`,
      '.react-flow__node[data-id="message"] .react-flow__handle.target',
    );
    await dragBetween(page, `${embed} .react-flow__handle.source`, '.react-flow__node[data-id="trigger"]');
    expect(await edgeCount(page)).toBe(2);

    const { document } = await exported(page);
    const embedId = document.nodes[2].id;
    expect(document.edges.map((edge: { source: string; target: string }) => [edge.source, edge.target])).toEqual([
      ["trigger", "message"],
      ["message", embedId],
    ]);
    expect(document.nodes[2]).toMatchObject({
      kind: "embed",
      data: { title: "Titre", description: "Description", color: "#823BE5" },
    });

    await page.locator('.react-flow__node[data-id="trigger"]').click();
    await page.keyboard.press("Backspace");
    await page.locator(embed).click();
    await page.keyboard.press("Delete");
    await expect.poll(() => page.locator(".react-flow__node").count()).toBe(2);
    expect(await edgeCount(page)).toBe(1);
    await page.getByRole("heading", { name: "Déclencheur slash" }).waitFor();
    await page.close();
  });

  it("edits a message in the inspector, then names a failing rule when validating", async () => {
    const page = await openEditor();
    await page.locator('.react-flow__node[data-id="message"]').click();
    await page.getByLabel("Texte du message").fill("Salut {username} !");
    await expect
      .poll(() => page.locator('.react-flow__node[data-id="message"] small').innerText())
      .toBe("Salut {username} !");
    await page.getByRole("button", { name: "Valider" }).click();
    await toast(page, "Structure valide. La validation ne déclenche aucune action sur Discord.");
    await page.getByText("Structure validée").waitFor();

    await page.getByLabel("Nom slash").fill("ping");
    await page.getByText("Brouillon à valider").waitFor();
    await page.getByRole("button", { name: "Valider" }).click();
    await toast(page, "Ce nom est réservé au système.");
    expect((await exported(page)).name).toBe("ping.json");
    expect(await engineCalls(page, "saveWorkflow")).toEqual([]);
    await page.close();
  });

  it("saves a new command without id, then with its id and revision, then publishes a change", async () => {
    const page = await openEditor();
    await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
    await toast(page, "Brouillon enregistré sur ce PC. Il n’est pas encore modifié dans Discord.");
    await page.getByText("Brouillon v1 · non publié").waitFor();
    const [first] = await engineCalls(page, "saveWorkflow");
    expect(Object.keys(first).sort()).toEqual(["action", "draft", "guildId"]);
    expect(first.guildId).toBe(GUILD);

    await page.getByLabel("Description Discord").fill("Dit bonjour");
    await page.getByText("Brouillon modifié").waitFor();
    await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
    await page.getByText("Brouillon v2 · non publié").waitFor();
    const second = (await engineCalls(page, "saveWorkflow"))[1];
    expect(second).toMatchObject({ id: expect.any(String), expectedRevision: 1 });

    await page.locator('.react-flow__node[data-id="message"]').click();
    await page.getByLabel("Texte du message").fill("Bienvenue !");
    await page.getByRole("button", { name: "Enregistrer et publier" }).click();
    await toast(page, "Discord confirme /bonjour sur Fort. Vous pouvez la tester dans Discord.");
    const actions = (await engineCalls(page))
      .map((payload) => payload.action)
      .filter((action) => action !== "guildData" && action !== "listWorkflows");
    expect(actions).toEqual(["saveWorkflow", "saveWorkflow", "saveWorkflow", "publishWorkflow", "inspectWorkflow"]);
    expect((await engineCalls(page, "saveWorkflow"))[2]).toMatchObject({ expectedRevision: 2 });
    await page.getByText("Présence confirmée par Discord").waitFor();
    await page.getByText("Brouillon v3 · publié v3").waitFor();
    await page.getByRole("button", { name: "Publier sur Discord" }).click();
    await expect.poll(async () => (await engineCalls(page, "publishWorkflow")).length).toBe(2);
    expect(await engineCalls(page, "saveWorkflow")).toHaveLength(3);
    await page.close();
  });

  it("keeps the saved record when the inspection after publishing fails", async () => {
    const page = await openEditor({ refusals: { inspectWorkflow: "Discord ne répond pas." } });
    await page.getByRole("button", { name: "Enregistrer et publier" }).click();
    await toast(page, "Publication enregistrée. Discord ne répond pas.");
    await page.locator(".publication-state [role=alert]", { hasText: "Discord ne répond pas." }).waitFor();
    await page.getByText("Brouillon v1 · publié v1").waitFor();

    await page.locator(".toast button").click();
    await page.getByRole("button", { name: "Vérifier sur Discord" }).click();
    await toast(page, "Discord ne répond pas.");
    expect(await engineCalls(page, "inspectWorkflow")).toHaveLength(2);
    await page.close();
  });

  it("feeds the pickers from the server's data and names new trigger options", async () => {
    const roles = [
      { id: "423456789012345678", name: "Membre", assignable: true },
      { id: "523456789012345678", name: "Admin", assignable: false },
    ];
    const page = await openEditor({ guildData: { channels: [{ id: "623456789012345678", name: "general" }], roles } });
    await page.getByRole("button", { name: "Ajouter une option" }).click();
    await page.getByRole("button", { name: "Ajouter une option" }).click();
    expect(await page.getByLabel("Nom de l’option 2").inputValue()).toBe("texte2");
    await page.locator(".slash-option").nth(1).getByText("Obligatoire").click();
    expect(await page.getByLabel("Nom de l’option 1").inputValue()).toBe("texte2");
    await page.getByRole("group", { name: "Salons autorisés" }).getByText("#general").waitFor();

    await page.getByRole("button", { name: "Attribuer un rôle" }).click();
    await page.getByRole("combobox", { name: "Rôle du membre qui exécute la commande" }).click();
    expect(await page.getByRole("option", { name: "Admin" }).getAttribute("aria-disabled")).toBe("true");
    await page.getByRole("option", { name: "Membre" }).click();
    const { document } = await exported(page);
    expect(
      document.nodes[0].data.options.map((option: { name: string; required: boolean }) => [
        option.name,
        option.required,
      ]),
    ).toEqual([
      ["texte2", true],
      ["texte", false],
    ]);
    expect(document.nodes[2]).toMatchObject({ kind: "addRole", data: { roleId: roles[0].id } });
    await page.close();
  });

  it("imports a file after confirming over a changed draft, and replaces nothing with an invalid or too deep one", async () => {
    const page = await openEditor();
    const file = (name: string, content: object) => ({
      name,
      mimeType: "application/json",
      buffer: Buffer.from(JSON.stringify(content)),
    });
    const picker = page.locator(".workflow-import input");
    await picker.setInputFiles(file("ping.json", { ...document("ping"), name: "ping" }));
    await toast(page, "Ce nom est réservé au système.");
    expect(await page.locator(".vorlane-topbar strong").innerText()).toBe("/bonjour");
    const deepNodes = `${"[".repeat(100_000)}${"]".repeat(100_000)}`;
    const deep = JSON.stringify({ ...document("profonde"), nodes: "@" }).replace('"@"', deepNodes);
    await picker.setInputFiles({ name: "profonde.json", mimeType: "application/json", buffer: Buffer.from(deep) });
    await toast(page, JSON_TOO_DEEP);
    expect(await page.locator(".vorlane-topbar strong").innerText()).toBe("/bonjour");

    await picker.setInputFiles(file("jeu.json", document("jeu", 3)));
    await page
      .getByRole("alertdialog", { name: "Remplacer le brouillon ?" })
      .getByRole("button", { name: "Importer" })
      .click();
    await page.locator(".vorlane-topbar strong", { hasText: "/jeu" }).waitFor();
    await page.locator(".vorlane-limit", { hasText: "3 blocs" }).waitFor();
    expect(await page.getByLabel("Description Discord").inputValue()).toBe("Commande jeu");
    await page.close();
  });

  it("draws only the blocks in view of a large command, and joins those out of view where they will be drawn", async () => {
    const page = await openEditor();
    const picker = page.locator(".workflow-import input");
    const importing = async (content: object, blocks: number) => {
      await picker.setInputFiles({
        name: "c.json",
        mimeType: "application/json",
        buffer: Buffer.from(JSON.stringify(content)),
      });
      await page
        .getByRole("alertdialog", { name: "Remplacer le brouillon ?" })
        .getByRole("button", { name: "Importer" })
        .click();
      await page.locator(".vorlane-limit", { hasText: `${blocks} blocs` }).waitFor();
    };
    const large = document("grande", 1000);
    large.nodes.forEach((node, index) => (node.position = { x: 300 * (index % 20), y: 100 * Math.floor(index / 20) }));
    await importing(large, 1000);
    expect(await page.locator(".react-flow__node").count()).toBeLessThan(100);

    // In view: the trigger and four messages; out of view, to the right: a condition and a menu.
    const at = (x: number, y: number) => ({ x, y });
    const message = (id: string, position: { x: number; y: number }) => ({
      id,
      position,
      kind: "message",
      data: { text: id },
    });
    const options = [
      { label: "Un", value: "un" },
      { label: "Deux", value: "deux" },
    ];
    const wide = {
      ...document("large"),
      nodes: [
        { ...document("large").nodes[0], position: at(80, 150) },
        {
          id: "check",
          position: at(1500, 150),
          kind: "condition",
          data: { field: "memberHasRole", value: "423456789012345678" },
        },
        message("yes", at(380, 0)),
        message("no", at(380, 300)),
        { id: "pick", position: at(1500, 600), kind: "menu", data: { text: "Choix", options } },
        message("one", at(80, 0)),
        message("two", at(80, 300)),
      ],
      edges: [
        ["a", "trigger", "check", "next"],
        ["b", "check", "yes", "true"],
        ["c", "check", "no", "false"],
        ["d", "yes", "pick", "next"],
        ["e", "pick", "one", "choice:un"],
        ["f", "pick", "two", "choice:deux"],
      ].map(([id, source, target, branch]) => ({ id, source, target, branch })),
    };
    const paths = () =>
      page.$$eval(".react-flow__edge", (edges) =>
        edges.map((edge): [string, string] => [
          edge.getAttribute("data-id") ?? "",
          edge.querySelector("path")?.getAttribute("d") ?? "",
        ]),
      );
    await importing(wide, 7);
    await expect.poll(() => page.locator(".react-flow__node").count()).toBe(5);
    const foreseen = await paths();
    expect(foreseen.map(([id]) => id).sort()).toEqual(["a", "b", "c", "d", "e", "f"]);

    await page.getByRole("button", { name: "Centrer le workflow" }).click();
    await expect.poll(() => page.locator(".react-flow__node").count()).toBe(7);
    const numbers = (path = "") => path.match(/-?\d+(\.\d+)?/g)!.map(Number);
    await expect
      .poll(async () => {
        const drawn = new Map(await paths());
        return foreseen.every(([id, path]) => {
          const now = numbers(drawn.get(id));
          const before = numbers(path);
          return now.length === before.length && now.every((value, index) => Math.abs(value - before[index]!) < 1);
        });
      })
      .toBe(true);
    await page.close();
  });

  // Each case opens its own page: one test each, so that a slow machine times none of them out.
  it.each([
    { opened: "a saved command", command: "regles", saveFirst: false, server: GUILD },
    { opened: "a command saved in the editor", command: undefined, saveFirst: true, server: GUILD },
    { opened: "a command never saved", command: undefined, saveFirst: false, server: OTHER_GUILD },
  ])(
    "once the bot no longer sees the first server, $opened is saved on its own server (a saved command keeps its server, a command never saved follows the page)",
    async ({ opened, command, saveFirst, server }) => {
      const page = await openInterface(session, {
        path: "/commands",
        bridge: connectedTo(FORT),
        engine: { workflows: [RECORDS[0]] },
        width: 1400,
        height: 1100,
      });
      const opener = command
        ? page.locator(".workflow-row", { hasText: `/${command}` }).getByRole("button", { name: "Ouvrir l’éditeur" })
        : page.getByRole("button", { name: "Créer une commande" }).first();
      await opener.click();
      await page.locator(".react-flow__node").nth(1).waitFor();
      if (saveFirst) {
        await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
        await page.getByText("Brouillon v1 · non publié").waitFor();
      }

      // The bot leaves the first server: the page's selection falls back to the only one left.
      await scripted(page, `s.setStatus("legacy", { guilds: [${JSON.stringify({ ...PORT, memberCount: 5 })}] })`);
      await expect
        .poll(async () => (await engineCalls(page, "listWorkflows")).map((payload) => payload.guildId))
        .toContain(OTHER_GUILD);
      await page.getByLabel("Description Discord").fill("Après le départ du serveur");
      await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
      await toast(page, "Brouillon enregistré sur ce PC. Il n’est pas encore modifié dans Discord.");
      const sent = [(await engineCalls(page, "saveWorkflow")).at(-1)!];
      if (command || saveFirst) {
        await page.getByRole("button", { name: "Historique" }).click();
        await page.getByRole("button", { name: "Fermer l’historique" }).click();
        await page.getByRole("button", { name: "Réutiliser" }).click();
        await page.getByRole("button", { name: "Enregistrer ce workflow comme modèle" }).click();
        await toast(page, "Modèle réutilisable enregistré. Aucun changement publié.");
        sent.push(
          ...(await engineCalls(page, "listWorkflowVersions")),
          ...(await engineCalls(page, "saveComposition")),
        );
        expect(
          sent.map((payload) => payload.action),
          opened,
        ).toEqual(["saveWorkflow", "listWorkflowVersions", "saveComposition"]);
      }
      expect(
        sent.map((payload) => payload.guildId),
        opened,
      ).toEqual(sent.map(() => server));
      await page.close();
    },
  );

  it("asks before closing a dirty draft and closes a clean one at once", async () => {
    const page = await openEditor();
    await page.getByRole("button", { name: "Retour aux commandes" }).click();
    await page.getByRole("alertdialog", { name: "Fermer ce brouillon ?" }).waitFor();
    await page.getByRole("button", { name: "Annuler" }).click();
    await page.getByText("Brouillon local non enregistré").waitFor();
    await page.getByRole("button", { name: "Retour aux commandes" }).click();
    await page.getByRole("button", { name: "Fermer sans enregistrer" }).click();
    await page.getByRole("heading", { name: "Commandes", exact: true }).waitFor();

    await page.getByRole("button", { name: "Créer une commande" }).first().click();
    await page.getByRole("button", { name: "Enregistrer", exact: true }).click();
    await page.getByText("Brouillon v1 · non publié").waitFor();
    await page.getByRole("button", { name: "Retour aux commandes" }).click();
    await page.locator(".workflow-row", { hasText: "/bonjour" }).waitFor();
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await page.close();
  });
});
