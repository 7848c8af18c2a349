import { describe, expect, it, vi } from "vitest";
import {
  compositionTemplate,
  RENDERED_TEXT_TOO_LONG,
  runWorkflow,
  starterWorkflow,
  type WorkflowDocument,
} from "../src/index";
import { recordingAdapter } from "./support/adapter";
import { block, chain, edge, trigger, workflow } from "./support/documents";

const inner = (
  nodes: ReturnType<typeof block>[],
  edges = nodes.map((node, index) => edge(index ? nodes[index - 1]!.id : "trigger", node.id)),
) => ({ ...workflow([trigger(), ...nodes], edges), name: "action" }) as WorkflowDocument;

describe("runWorkflow", () => {
  it("runs /bonjour in 2 steps, tracing each block", async () => {
    const run = recordingAdapter();
    const result = await runWorkflow(starterWorkflow(), run.adapter, () => 1000);
    expect(result).toEqual({ steps: 2, durationMs: 0 });
    expect(run.posted).toEqual(["Bonjour Visiteur ! Bienvenue sur ."]);
    expect(run.trail()).toEqual(["enter trigger", "exit trigger", "enter message", "exit message"]);
    expect(run.events.map((event) => [event.steps, event.branch])).toEqual([
      [1, undefined],
      [1, "next"],
      [2, undefined],
      [2, "next"],
    ]);
  });

  it("follows the branch a block answers through a diamond", async () => {
    const document = workflow(
      [
        trigger(),
        block("c", "compare", { left: "5", right: "3" }),
        block("yes", "log", { text: "oui" }),
        block("no", "log", { text: "non" }),
        block("end", "log", { text: "fin" }),
      ],
      [edge("trigger", "c"), edge("c", "yes", "true"), edge("c", "no", "false"), edge("yes", "end"), edge("no", "end")],
    );
    const run = recordingAdapter();
    expect((await runWorkflow(document, run.adapter)).steps).toBe(4);
    expect(run.posted).toEqual(["oui", "fin"]);
  });

  it("refuses an invalid document before touching the adapter", async () => {
    const looped = workflow(
      [trigger(), block("a", "log"), block("b", "log")],
      [edge("trigger", "a"), edge("a", "b"), edge("b", "a")],
    );
    const run = recordingAdapter();
    await expect(runWorkflow(looped, run.adapter)).rejects.toThrow("Les boucles sont interdites.");
    expect(run.events).toEqual([]);
  });

  it("runs a reusable block on its inputs and hands back its outputs", async () => {
    const body = inner([
      block("greet", "log", { text: "Salut {var:prenom} ({var:ancien})" }),
      block("set", "setVariable", { key: "score", value: "{var:age}0" }),
      block("end", "stop"),
    ]);
    const document = chain(
      block("before", "setVariable", { key: "ancien", value: "garde" }),
      block("c", "composition", {
        document: body,
        inputs: [
          { key: "prenom", type: "string", value: "{username}" },
          { key: "age", type: "number", value: " 4 " },
        ],
        outputs: [{ key: "score", type: "number", value: "" }],
      }),
      block("after", "log", { text: "{var:score} {var:ancien} {var:prenom}" }),
    );
    const run = recordingAdapter();
    const result = await runWorkflow(document, run.adapter);
    expect(run.posted).toEqual(["Salut Visiteur ()", "40 garde "]);
    expect(run.variables).toEqual({ ancien: "garde", score: "40" });
    expect(result.steps).toBe(8);
    expect(run.trail().filter((line) => line.startsWith("enter"))).toEqual([
      "enter trigger",
      "enter before",
      "enter c",
      "enter c/trigger",
      "enter c/greet",
      "enter c/set",
      "enter c/end",
      "enter after",
    ]);
    expect(run.events.find((event) => event.path.length === 1)!.workflow.name).toBe("action");
  });

  it("restores the caller's variables when a reusable block fails", async () => {
    const document = chain(
      block("before", "setVariable", { key: "garde", value: "oui" }),
      block("c", "composition", {
        document: compositionTemplate(),
        inputs: [],
        outputs: [{ key: "total", type: "number", value: "" }],
      }),
    );
    const run = recordingAdapter();
    await expect(runWorkflow(document, run.adapter)).rejects.toThrow("Paramètre numérique invalide.");
    expect(run.variables).toEqual({ garde: "oui" });
    expect(run.events.at(-1)).toMatchObject({
      phase: "error",
      error: "Paramètre numérique invalide.",
      node: { id: "c" },
    });
  });

  it("measures its five minutes on a clock that setting the system's time forward never moves", async () => {
    let systemTime = Date.now();
    vi.spyOn(Date, "now").mockImplementation(() => systemTime);
    const run = recordingAdapter({ message: () => void (systemTime += 60 * 60_000) });
    try {
      const result = await runWorkflow(chain(block("a", "message"), block("b", "message")), run.adapter);
      expect(result.durationMs).toBeLessThan(60_000);
    } finally {
      vi.restoreAllMocks();
    }
    expect(run.trail().at(-1)).toBe("exit b");
  });

  it.each([
    ["number", "abc", "Paramètre numérique invalide."],
    ["number", "  ", "Paramètre numérique invalide."],
    ["boolean", "True", "Paramètre booléen : utilisez true ou false."],
  ] as const)("refuses a %s input of %j", async (type, value, message) => {
    const document = chain(block("c", "composition", { inputs: [{ key: "x", type, value }] }));
    await expect(runWorkflow(document, recordingAdapter().adapter)).rejects.toThrow(message);
  });

  it("ends a command that doubles a variable once its text passes the bound, at the block that would pass it", async () => {
    const doublings = Array.from({ length: 22 }, (_, index) =>
      block(`d${index}`, "setVariable", { key: "a", value: "{var:a}{var:a}" }),
    );
    const document = chain(block("start", "setVariable", { key: "a", value: "xy" }), ...doublings, block("m", "log"));
    const run = recordingAdapter();
    await expect(runWorkflow(document, run.adapter)).rejects.toThrow(RENDERED_TEXT_TOO_LONG);
    // "xy" doubled 11 times holds 4096 characters; the 12th doubling would pass 6000.
    expect(run.variables.a).toHaveLength(4096);
    expect(run.events.at(-1)).toMatchObject({ phase: "error", node: { id: "d11" }, error: RENDERED_TEXT_TOO_LONG });
    expect(run.posted).toEqual([]);
  });

  it("fails past 10000 steps", async () => {
    const logs = Array.from({ length: 10000 }, (_, index) => block(`l${index}`, "log", { text: "." }));
    const run = recordingAdapter({ trace: undefined });
    await expect(runWorkflow(chain(...logs), run.adapter)).rejects.toThrow(
      "Limite technique de durée ou d’étapes dépassée.",
    );
    expect(run.posted).toHaveLength(9999);
  });

  it("fails once more than five minutes have passed at the start of a step", async () => {
    let now = 0;
    const run = recordingAdapter({ message: () => void (now += 200000) });
    const document = chain(block("a", "message"), block("b", "message"), block("c", "message"));
    await expect(runWorkflow(document, run.adapter, () => now)).rejects.toThrow(
      "Limite technique de durée ou d’étapes dépassée.",
    );
    expect(run.trail().at(-1)).toBe("exit b");
  });

  it.each([
    [
      "a block without an action adapter",
      chain(block("l", "log")),
      { action: undefined },
      "Adaptateur manquant pour ce bloc.",
    ],
    [
      "a reusable block without its adapter",
      chain(block("c", "composition")),
      { composition: undefined },
      "Adaptateur de bloc réutilisable manquant.",
    ],
    [
      "a menu answering a value it does not hold",
      workflow(
        [trigger(), block("m", "menu"), block("a", "log"), block("b", "log")],
        [edge("trigger", "m"), edge("m", "a", "choice:a"), edge("m", "b", "choice:b")],
      ),
      { action: (): string => "choice:z" },
      "Option de menu invalide.",
    ],
    [
      "a compare answering nothing",
      workflow(
        [trigger(), block("c", "compare"), block("a", "log"), block("b", "log")],
        [edge("trigger", "c"), edge("c", "a", "true"), edge("c", "b", "false")],
      ),
      { action: (): undefined => undefined },
      "Résultat de comparaison invalide.",
    ],
  ] as const)("fails for %s and traces the error", async (_label, document, overrides, message) => {
    const run = recordingAdapter(overrides as never);
    await expect(runWorkflow(document, run.adapter)).rejects.toThrow(message);
    expect(run.events.at(-1)).toMatchObject({ phase: "error", error: message });
  });

  it("traces other failures as a block failure, and stops before a step the adapter refuses", async () => {
    const failing = recordingAdapter({
      message: (): void => {
        throw new TypeError("boom");
      },
    });
    await expect(runWorkflow(starterWorkflow(), failing.adapter)).rejects.toThrow("boom");
    expect(failing.events.at(-1)).toMatchObject({ phase: "error", error: "Échec du bloc." });

    const refused = recordingAdapter({
      assertAllowed: (node) => {
        if (node.id === "message") throw new Error("Aperçu interrompu.");
      },
    });
    await expect(runWorkflow(starterWorkflow(), refused.adapter)).rejects.toThrow("Aperçu interrompu.");
    expect(refused.trail()).toEqual(["enter trigger", "exit trigger"]);
  });

  it("ends a walk at a block without an edge on its branch; a button without buttons goes on", async () => {
    const document = workflow(
      [
        trigger(),
        block("b", "button"),
        block("c", "compare"),
        block("a", "log", { text: "oui" }),
        block("n", "log", { text: "non" }),
      ],
      [edge("trigger", "b"), edge("b", "c"), edge("c", "a", "true"), edge("c", "n", "false")],
    );
    const run = recordingAdapter({
      action: (node) =>
        node.kind === "compare" ? "false" : node.kind === "log" ? void run.posted.push(node.data.text) : undefined,
    });
    expect((await runWorkflow(document, run.adapter)).steps).toBe(4);
    expect(run.posted).toEqual(["non"]);
  });
});
