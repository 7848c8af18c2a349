import { describe, expect, it } from "vitest";
import {
  BLOCK_KINDS,
  choicesOf,
  compositionTemplate,
  defaultBlockData,
  newBlockData,
  outputsOf,
  starterWorkflow,
  validateWorkflow,
  workflowDocumentSchema,
  frenchIssues,
  type BlockKind,
} from "../src/index";
import { block, chain, edge, trigger, workflow } from "./support/documents";

function firstMessage(document: unknown): string | undefined {
  const result = workflowDocumentSchema.safeParse(document, frenchIssues);
  return result.success ? undefined : result.error.issues[0]!.message;
}

describe("workflow document shape", () => {
  it("accepts the templates and a block of every kind with its new data", () => {
    expect(firstMessage(starterWorkflow())).toBeUndefined();
    expect(firstMessage(compositionTemplate())).toBeUndefined();
    const kinds = BLOCK_KINDS.filter((kind): kind is Exclude<BlockKind, "slash"> => kind !== "slash");
    const nodes = kinds.map((kind, index) => block(`b${index}`, kind));
    // Blocks whose new data leaves a Discord id to choose get one here.
    for (const node of nodes) {
      if ("roleId" in node.data && node.data.roleId === "") node.data.roleId = "123456789012345678";
      if (node.kind === "condition") node.data.value = "123456789012345678";
      if ("channelId" in node.data && node.data.channelId === "") node.data.channelId = "123456789012345678";
    }
    expect(firstMessage(workflow([trigger(), ...nodes], [edge("trigger", "b0")]))).toBeUndefined();
  });

  it.each([
    ["2^64 - 1 permission", { permissions: "18446744073709551615" }, undefined],
    ["2^64 permission", { permissions: "18446744073709551616" }, "Permission Discord hors limites."],
    ["21-digit permission", { permissions: "100000000000000000000" }, "Permission Discord : chiffres uniquement."],
    ["permission with a letter", { permissions: "8a" }, "Permission Discord : chiffres uniquement."],
    [
      "option name with a capital",
      { options: [{ name: "Pseudo", description: "d", kind: "string", required: true }] },
      "Nom d’option : minuscules, chiffres, tirets ou underscores.",
    ],
  ] as const)("trigger data: %s", (_label, data, message) => {
    expect(firstMessage(workflow([trigger(data as never), block("m", "message")], [edge("trigger", "m")]))).toBe(
      message,
    );
  });

  it.each([
    ["ping", "Ce nom est réservé au système."],
    ["vorlane-mod", "Ce nom est réservé au système."],
    ["Ping", "Nom slash : minuscules, chiffres, tiret ou underscore ; 32 caractères maximum."],
    ["a".repeat(33), "Nom slash : minuscules, chiffres, tiret ou underscore ; 32 caractères maximum."],
    ["vorlane-mod2", undefined],
  ])("command name %s", (name, message) => {
    expect(firstMessage({ ...starterWorkflow(), name })).toBe(message);
  });

  it.each([
    [100000, true],
    [-100000, true],
    [100000.5, false],
  ])("position x = %s accepted: %s", (x, accepted) => {
    const document = starterWorkflow();
    document.nodes[1]!.position.x = x;
    expect(firstMessage(document) === undefined).toBe(accepted);
  });

  it("needs two nodes and one edge", () => {
    const document = starterWorkflow();
    expect(firstMessage({ ...document, nodes: document.nodes.slice(0, 1) })).toBeDefined();
    expect(firstMessage({ ...document, edges: [] })).toBeDefined();
  });

  it.each([
    ["{var:salon_ticket}", true],
    ["123456789012345678", true],
    ["{var:Salon}", false],
    [" {var:salon}", false],
    ["{var:salon} ", false],
    ["general", false],
    ["", false],
  ])("channel reference %j accepted: %s", (channelId, accepted) => {
    for (const kind of ["sendChannel", "renameChannel", "deleteChannel", "ticketClose"] as const) {
      expect(firstMessage(chain(block("b", kind, { channelId }))) === undefined).toBe(accepted);
    }
  });

  it("field-level rules of particular kinds", () => {
    expect(firstMessage(chain(block("c", "createChannel", { parentId: "" })))).toBeUndefined();
    expect(firstMessage(chain(block("d", "data", { key: "a".repeat(32) })))).toBeUndefined();
    expect(firstMessage(chain(block("d", "data", { key: "a".repeat(33) })))).toBeDefined();
    expect(firstMessage(chain(block("d", "database", { key: "a".repeat(64) })))).toBeUndefined();
    expect(firstMessage(chain(block("d", "database", { key: "a".repeat(65) })))).toBeDefined();
    expect(firstMessage(chain(block("s", "stop", { extra: 1 } as never)))).toBeDefined();
    expect(firstMessage(chain(block("b", "button", { buttons: [] })))).toBeDefined();
    expect(firstMessage(chain(block("r", "randomMessage", { texts: ["ok", ""] })))).toBeDefined();
  });

  it("refuses a key twice in one parameter list, not across inputs and outputs", () => {
    const param = { key: "prenom", type: "string", value: "" } as const;
    expect(firstMessage(chain(block("c", "composition", { inputs: [param, param] })))).toBe("Paramètres dupliqués.");
    expect(firstMessage(chain(block("c", "composition", { inputs: [param], outputs: [param] })))).toBeUndefined();
  });

  it("reports one failure for a block with a wrong JSON type or an unknown kind, not for a missing key", () => {
    const wrongType = { id: "bad id!", kind: "message", position: { x: 0, y: 0 }, data: { text: 5 } };
    const result = workflowDocumentSchema.safeParse(workflow([trigger(), wrongType], [edge("trigger", "bad id!")]));
    expect(result.success).toBe(false);
    expect(result.error!.issues.filter((issue) => issue.path[0] === "nodes")).toHaveLength(1);
    expect(result.error!.issues[0]!.path).toEqual(["nodes", 1]);
    const missing = { id: "bad id!", kind: "message", position: { x: 0, y: 0 }, data: {} };
    const paths = workflowDocumentSchema
      .safeParse(workflow([trigger(), missing], [edge("trigger", "m")]))
      .error!.issues.map((issue) => issue.path.join("."));
    expect(paths).toEqual(["nodes.1.id", "nodes.1.data.text"]);
    const unknown = { id: "x", kind: "teleport", position: { x: 0, y: 0 }, data: {} };
    expect(firstMessage(workflow([trigger(), unknown], [edge("trigger", "x")]))).toBe("Type de bloc inconnu.");
  });

  it("reports failures in document order: fields of a record before its unknown keys", () => {
    const node = { ...block("m", "message", { text: "" }), extra: true };
    const result = workflowDocumentSchema.safeParse(workflow([trigger(), node], [edge("trigger", "m", "maybe")]));
    expect(result.error!.issues.map((issue) => issue.path.join("."))).toEqual([
      "nodes.1.data.text",
      "nodes.1",
      "edges.0.branch",
    ]);
  });
});

describe("block kinds", () => {
  it("gives outputs by kind and choice list", () => {
    expect(outputsOf(block("c", "compare"))).toEqual(["true", "false"]);
    expect(outputsOf(block("m", "menu"))).toEqual(["choice:a", "choice:b"]);
    expect(outputsOf(block("b", "button"))).toEqual(["next"]);
    expect(choicesOf(block("b", "button"))).toBeUndefined();
    const buttons = [{ label: "Oui", value: "oui", style: "success" }] as const;
    expect(outputsOf(block("b", "button", { buttons: [...buttons] }))).toEqual(["choice:oui"]);
    expect(outputsOf(block("s", "stop"))).toEqual([]);
    expect(outputsOf(trigger())).toEqual(["next"]);
  });

  it("makes fresh data at every call", () => {
    const first = defaultBlockData("menu");
    first.options.push({ label: "C", value: "c" });
    expect(defaultBlockData("menu").options).toHaveLength(2);
    expect(newBlockData("embed")).toEqual({ title: "Titre", description: "Description", color: "#823BE5" });
    const starter = starterWorkflow();
    starter.nodes.pop();
    expect(starterWorkflow().nodes).toHaveLength(2);
  });

  it("gives a new reusable block a valid inner document", () => {
    expect(() => validateWorkflow(chain(block("c", "composition")))).not.toThrow();
  });
});
