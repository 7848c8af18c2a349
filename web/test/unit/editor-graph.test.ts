import { describe, expect, it } from "vitest";
import { starterWorkflow, validateWorkflow, type WorkflowDocument } from "@vorlane/model";
import { exportFileName, exportText, IMPORT_LIMIT_BYTES, readImportFile } from "../../src/editor/documentFile";
import { currentDocument, draftReducer, openDraft, type Draft, type DraftAction } from "../../src/editor/draft";
import { documentToCanvas, canvasToDocument, isRefusedConnection } from "../../src/editor/graph";
import { newParameter, nextOptionName, requiredFirst, splitLines } from "../../src/editor/forms/generated";
import { searchPalette } from "../../src/editor/palette";

const node = (id: string, kind: string, data: object, x = 0) => ({ id, position: { x, y: 0 }, kind, data }) as never;
const edge = (id: string, source: string, target: string, branch = "next") => ({ id, source, target, branch });

/** trigger → check (yes: hello, no: bye) → stop after hello; a button block "ask" hanging off bye. */
function branching(): WorkflowDocument {
  return {
    schemaVersion: 1,
    name: "branches",
    description: "Deux chemins",
    nodes: [
      node("trigger", "slash", {
        allowedRoles: [],
        allowedChannels: [],
        permissions: "0",
        cooldown: 5,
        ephemeral: true,
      }),
      node("check", "compare", { left: "{var:solde}", operator: "gte", right: "100" }, 300),
      node("hello", "message", { text: "Riche" }, 600),
      node("bye", "message", { text: "Pauvre" }, 600),
      node("ask", "button", { text: "Cliquez", label: "Continuer" }, 900),
      node("end", "stop", {}, 1200),
    ],
    edges: [
      edge("e1", "trigger", "check"),
      edge("e2", "check", "hello", "true"),
      edge("e3", "check", "bye", "false"),
      edge("e4", "bye", "ask"),
      edge("e5", "ask", "end"),
    ],
  };
}

const run = (draft: Draft, ...actions: DraftAction[]) => actions.reduce(draftReducer, draft);

describe("document and canvas", () => {
  it("converts both ways and back to the same document, in the export file's key order", () => {
    for (const document of [starterWorkflow(), branching()]) {
      const back = canvasToDocument(documentToCanvas(document));
      expect(validateWorkflow(back)).toEqual(validateWorkflow(document));
      expect(Object.keys(back)).toEqual(["schemaVersion", "name", "description", "nodes", "edges"]);
      expect(Object.keys(back.nodes[0])).toEqual(["id", "kind", "position", "data"]);
      expect(Object.keys(back.edges[0])).toEqual(["id", "source", "target", "branch"]);
    }
  });

  it("draws branches with their labels and keeps the trigger undeletable", () => {
    const canvas = documentToCanvas(branching());
    expect(canvas.edges.map((e) => [e.sourceHandle, e.label, e.type])).toEqual([
      ["next", undefined, "smoothstep"],
      ["true", "Oui", "smoothstep"],
      ["false", "Non", "smoothstep"],
      ["next", undefined, "smoothstep"],
      ["next", undefined, "smoothstep"],
    ]);
    expect(canvas.nodes.filter((n) => n.deletable === false).map((n) => n.id)).toEqual(["trigger"]);
    expect(canvas.nodes.every((n) => n.type === "vorlane")).toBe(true);
  });

  it("writes an edge without an output as next", () => {
    const canvas = documentToCanvas(starterWorkflow());
    canvas.edges[0] = { ...canvas.edges[0], sourceHandle: null };
    expect(canvasToDocument(canvas).edges[0].branch).toBe("next");
  });
});

describe("connections", () => {
  const { nodes, edges } = documentToCanvas(branching());
  it.each([
    ["onto itself", "hello", "hello", true],
    ["into the trigger", "hello", "trigger", true],
    ["back to a block before it on the path", "end", "check", true],
    ["back to the block right before it", "ask", "bye", true],
    ["forward, joining two branches (a diamond)", "hello", "ask", false],
    ["forward to a block without a path back", "check", "end", false],
  ])("%s", (_, source, target, refused) => {
    expect(isRefusedConnection({ source, target }, nodes, edges)).toBe(refused);
  });

  it("adds a connection once and never a refused one", () => {
    const draft = openDraft({ id: "x", revision: 1, enabled: true, draft: branching() }, starterWorkflow);
    const connect = (source: string, target: string, sourceHandle = "next", id = "new") =>
      ({ type: "connected", connection: { source, target, sourceHandle, targetHandle: null }, id }) as DraftAction;
    const once = run(draft, connect("hello", "ask"));
    expect(once.edges).toHaveLength(6);
    expect(once.dirty).toBe(true);
    expect(run(once, connect("hello", "ask", "next", "again")).edges).toHaveLength(6);
    expect(run(draft, connect("end", "trigger"))).toBe(draft);
    expect(run(draft, connect("ask", "check"))).toBe(draft);
  });
});

describe("button outputs", () => {
  const opened = () => openDraft({ id: "x", revision: 1, enabled: true, draft: branching() }, starterWorkflow);

  it("moves next connections to the first button when the block gets its list", () => {
    const draft = run(opened(), {
      type: "updated",
      nodeId: "ask",
      patch: { buttons: [{ label: "Continuer", value: "continue", style: "primary" }] },
    });
    expect(draft.edges.find((e) => e.id === "e5")).toMatchObject({
      sourceHandle: "choice:continue",
      label: "continue",
    });
    expect(validateWorkflow(currentDocument(draft)).edges[4].branch).toBe("choice:continue");
  });

  it("leaves connections on the old output when a value changes later", () => {
    const withList = run(opened(), {
      type: "updated",
      nodeId: "ask",
      patch: { buttons: [{ label: "Continuer", value: "continue", style: "primary" }] },
    });
    const renamed = run(withList, {
      type: "updated",
      nodeId: "ask",
      patch: { buttons: [{ label: "Continuer", value: "suite", style: "primary" }] },
    });
    expect(renamed.edges.find((e) => e.id === "e5")?.sourceHandle).toBe("choice:continue");
    expect(() => validateWorkflow(currentDocument(renamed))).toThrow("La sortie choisie ne correspond pas à ce bloc.");
  });
});

describe("editing a draft", () => {
  it("opens a new command dirty on the template, a saved one clean, the trigger selected", () => {
    const fresh = openDraft(undefined, starterWorkflow);
    expect([fresh.dirty, fresh.valid, fresh.selectedId, fresh.name]).toEqual([true, false, "trigger", "bonjour"]);
    const saved = openDraft({ id: "x", revision: 3, enabled: true, draft: branching() }, starterWorkflow);
    expect([saved.dirty, saved.selectedId]).toEqual([false, "trigger"]);
  });

  it("marks moves and removals as changes, selection and measuring not", () => {
    const saved = openDraft({ id: "x", revision: 3, enabled: true, draft: branching() }, starterWorkflow);
    const selected = run(
      saved,
      { type: "selected", nodeId: "hello" },
      {
        type: "nodesChanged",
        changes: [{ type: "dimensions", id: "hello", dimensions: { width: 235, height: 60 } }],
      },
    );
    expect([selected.dirty, selected.selectedId]).toEqual([false, "hello"]);
    expect(
      run(saved, { type: "nodesChanged", changes: [{ type: "position", id: "hello", position: { x: 5, y: 5 } }] })
        .dirty,
    ).toBe(true);
    expect(run(saved, { type: "edgesChanged", changes: [{ type: "remove", id: "e2" }] }).edges).toHaveLength(4);
  });

  it("removes a block with its connections and selects the trigger; never removes the trigger", () => {
    const saved = openDraft({ id: "x", revision: 3, enabled: true, draft: branching() }, starterWorkflow);
    const removed = run(saved, { type: "selected", nodeId: "bye" }, { type: "removed", nodeId: "bye" });
    expect(removed.nodes.map((n) => n.id)).not.toContain("bye");
    expect(removed.edges.map((e) => e.id)).toEqual(["e1", "e2", "e5"]);
    expect(removed.selectedId).toBe("trigger");
    expect(run(saved, { type: "removed", nodeId: "trigger" })).toBe(saved);
  });

  it("adds a palette block with the kind's new data, selected", () => {
    const draft = run(openDraft(undefined, starterWorkflow), {
      type: "added",
      kind: "menu",
      position: { x: 1, y: 2 },
      id: "m",
    });
    expect(draft.selectedId).toBe("m");
    expect(draft.nodes.at(-1)).toMatchObject({
      id: "m",
      selected: true,
      data: { kind: "menu", form: { text: "Choisissez une option" } },
    });
    expect(draft.nodes[0].selected).toBe(false);
  });

  it("inserts a reusable model as a frozen copy without parameters", () => {
    const draft = run(openDraft(undefined, starterWorkflow), {
      type: "inserted",
      model: { name: "Accueil", revision: 4, document: starterWorkflow() },
      id: "c",
    });
    expect(draft.nodes.at(-1)).toMatchObject({
      position: { x: 350, y: 350 },
      data: { kind: "composition", form: { name: "Accueil", revision: 4, inputs: [], outputs: [] } },
    });
  });

  it("marks a save as done only when the canvas still shows what was sent", () => {
    const fresh = openDraft(undefined, starterWorkflow);
    const sent = currentDocument(fresh);
    const record = { id: "x", revision: 1, enabled: true, draft: sent };
    const unchanged = run(fresh, { type: "saved", record, document: sent });
    expect([unchanged.record, unchanged.dirty, unchanged.valid]).toEqual([record, false, true]);
    const editedMeanwhile = run(
      fresh,
      { type: "described", description: "Autre" },
      { type: "saved", record, document: sent },
    );
    expect([editedMeanwhile.record, editedMeanwhile.dirty, editedMeanwhile.valid]).toEqual([record, true, false]);
  });

  it("restores a record clean and valid, and keeps the record on import", () => {
    const record = { id: "x", revision: 7, enabled: true, draft: branching() };
    const restored = run(openDraft(undefined, starterWorkflow), { type: "restored", record });
    expect([restored.record, restored.dirty, restored.valid, restored.name]).toEqual([record, false, true, "branches"]);
    const imported = run(restored, { type: "imported", document: starterWorkflow() });
    expect([imported.record, imported.dirty, imported.name, imported.selectedId]).toEqual([
      record,
      true,
      "bonjour",
      "trigger",
    ]);
  });
});

/** The template padded with leading spaces to exactly the size limit, in UTF-8 bytes. */
function atTheLimit(): string {
  const json = JSON.stringify(starterWorkflow());
  return " ".repeat(IMPORT_LIMIT_BYTES - new TextEncoder().encode(json).length) + json;
}

describe("export and import files", () => {
  it("names the file after the command, or commande", () => {
    expect(exportFileName(starterWorkflow())).toBe("bonjour.json");
    expect(exportFileName({ ...starterWorkflow(), name: "" })).toBe("commande.json");
  });

  it("writes two-space JSON in the export key order", () => {
    const text = exportText(currentDocument(openDraft(undefined, starterWorkflow)));
    expect(text.split("\n").slice(0, 9)).toEqual([
      "{",
      '  "schemaVersion": 1,',
      '  "name": "bonjour",',
      '  "description": "Une première commande personnalisée",',
      '  "nodes": [',
      "    {",
      '      "id": "trigger",',
      '      "kind": "slash",',
      '      "position": {',
    ]);
  });

  it("refuses a file over 262,144 bytes before reading it", async () => {
    const big = new Blob(["x".repeat(IMPORT_LIMIT_BYTES + 1)]);
    const unread = () => Promise.reject(new Error("read"));
    big.text = unread;
    big.arrayBuffer = unread;
    await expect(readImportFile(big)).rejects.toThrow("Fichier trop volumineux (256 Ko).");
  });

  it.each([
    ["a document of exactly 262,144 bytes", atTheLimit(), null],
    ["text that is not JSON", "{ nope", /JSON/],
    [
      "a document that fails validation",
      JSON.stringify({ ...starterWorkflow(), name: "ping" }),
      /Ce nom est réservé au système\./,
    ],
  ])("reads %s", async (_, text, failure) => {
    const reading = readImportFile(new Blob([text]));
    if (failure) await expect(reading).rejects.toThrow(failure);
    else expect((await reading).name).toBe("bonjour");
  });
});

describe("generated values and the palette search", () => {
  it("names options texte, texte2…, reusing a freed name", () => {
    const option = (name: string, required = false) => ({ name, description: "d", kind: "string" as const, required });
    expect(nextOptionName([])).toBe("texte");
    expect(nextOptionName([option("texte"), option("texte2")])).toBe("texte3");
    expect(nextOptionName([option("texte2")])).toBe("texte");
    expect(requiredFirst([option("a"), option("b"), option("c", true)]).map((o) => o.name)).toEqual(["c", "a", "b"]);
  });

  it("keys parameters after the count, so remove-then-add duplicates a key", () => {
    const list = [newParameter(0), newParameter(1)].slice(1);
    expect([...list, newParameter(list.length)].map((p) => p.key)).toEqual(["param_2", "param_2"]);
  });

  it("splits random texts at every line break", () => {
    expect(splitLines("a\r\nb\n\nc")).toEqual(["a", "b", "", "c"]);
  });

  it.each([
    ["salons", [["Salons", ["createChannel", "renameChannel", "deleteChannel"]]]],
    ["zzz", []],
    ["ENVOYER UN EMBED", [["Messages", ["embed"]]]],
  ])("searching %s", (search, groups) => {
    expect(searchPalette(search).map((g) => [g.name, g.kinds])).toEqual(groups);
  });
});
