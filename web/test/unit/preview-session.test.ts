import { afterEach, describe, expect, it, vi } from "vitest";
import { compositionTemplate, starterWorkflow, type GuildData, type WorkflowDocument } from "@vorlane/model";
import { block, chain, edge, trigger, workflow } from "../../../model/test/support/documents";
import { PreviewSession, type PreviewSessionOptions } from "../../src/editor/preview/PreviewSession";

const GENERAL = "300000000000000010";
const ANNOUNCES = "300000000000000011";
const MEMBER = "300000000000000020";
const ADMIN = "300000000000000022";
const RESOURCES: GuildData = {
  channels: [
    { id: GENERAL, name: "général" },
    { id: ANNOUNCES, name: "annonces" },
  ],
  roles: [
    { id: MEMBER, name: "Membres", assignable: true },
    { id: ADMIN, name: "Admins", assignable: false },
  ],
  memberEvents: false,
};

function session(document: WorkflowDocument, options: PreviewSessionOptions = {}) {
  return new PreviewSession(document, RESOURCES, { paceMs: 0, ...options });
}

/** Runs to the end and answers the panel's state. */
async function runToEnd(document: WorkflowDocument, prepare: (preview: PreviewSession) => void = () => {}) {
  const preview = session(document);
  prepare(preview);
  await preview.run(document, RESOURCES);
  return preview.getState();
}

/** A trigger of the given data followed by the blocks in a chain on `next`. */
function chainFrom(first: ReturnType<typeof trigger>, ...blocks: ReturnType<typeof block>[]): WorkflowDocument {
  const nodes = [first, ...blocks];
  return workflow(
    nodes,
    blocks.map((node, index) => edge(nodes[index]!.id, node.id)),
  );
}

const until = (condition: () => boolean) => vi.waitFor(() => expect(condition()).toBe(true));

afterEach(() => vi.useRealTimers());

describe("a preview run on test data", () => {
  it("posts /bonjour with the simulated member and server, and counts the trigger among the blocks", async () => {
    const state = await runToEnd(starterWorkflow());
    expect(state.transcript).toEqual([{ text: "Bonjour Visiteur ! Bienvenue sur Serveur de démonstration." }]);
    expect(state.visited).toEqual(["Terminé · 2 blocs"]);
    expect(state).toMatchObject({ error: "", running: false, active: null });
    expect(state.steps.map((step) => `${step.nodeId} ${step.phase}`)).toEqual([
      "trigger enter",
      "trigger exit",
      "message enter",
      "message exit",
    ]);
  });

  it("simulates every effect of the server-side blocks in the transcript", async () => {
    const document = chainFrom(
      trigger({ options: [{ name: "ville", description: "Votre ville", kind: "string", required: false }] }),
      block("embed", "embed", { title: "Salut {username}", description: "Option {option:ville}", color: "#FF0000" }),
      block("role", "addRole", { roleId: MEMBER }),
      block("unknownRole", "removeRole", { roleId: "300000000000000099" }),
      block("log", "log", { text: "Vu {user}" }),
      block("dm", "directMessage", { text: "Psst" }),
      block("send", "sendChannel", { channelId: "{var:channel_id}", text: "Annonce" }),
      block("create", "createChannel", { name: "ventes", type: "text" }),
      block("rename", "renameChannel", { channelId: GENERAL, name: "accueil" }),
      block("delete", "deleteChannel", { channelId: "{var:channel_id}" }),
      block("random", "randomMessage", { texts: ["un", "deux", "trois"] }),
      block("open", "ticketOpen"),
      block("close", "ticketClose"),
    );
    const preview = session(document, { random: () => 0.99 });
    preview.setOption("ville", "Lyon");
    await preview.run(document, RESOURCES);
    const state = preview.getState();
    expect(state.error).toBe("");
    expect(state.transcript).toEqual([
      { text: "Option Lyon", title: "Salut Visiteur", color: "#FF0000" },
      { text: "Attribution simulé du rôle Membres", title: "Rôles" },
      { text: "Retrait simulé du rôle 300000000000000099", title: "Rôles" },
      { text: "Vu @Visiteur", title: "Journal simulé" },
      { text: "Psst", title: "Message privé simulé" },
      // The channel reference is rendered before the channel exists: the variable is still unset.
      { text: "Annonce", title: "Salon  (simulé)" },
      { text: "Création simulée : ventes (text)", title: "Action serveur" },
      { text: `Renommage simulé : ${GENERAL} → accueil`, title: "Action serveur" },
      { text: "Suppression simulée : 999999999999999999", title: "Action serveur" },
      { text: "trois" },
    ]);
    expect(state.visited).toEqual([
      "log",
      "directMessage",
      "sendChannel",
      "createChannel",
      "renameChannel",
      "deleteChannel",
      "randomMessage",
      "ticketOpen",
      "ticketClose",
      "Terminé · 13 blocs",
    ]);
  });

  it("takes the condition's branch from the simulated channel and the run's roles", async () => {
    const document = workflow(
      [
        trigger(),
        block("give", "addRole", { roleId: ADMIN }),
        block("hasAdmin", "condition", { field: "memberHasRole", value: ADMIN }),
        block("inAnnounces", "condition", { field: "channelIs", value: ANNOUNCES }),
        block("yes", "message", { text: "annonces" }),
        block("no", "message", { text: "ailleurs" }),
        block("never", "message", { text: "jamais" }),
      ],
      [
        edge("trigger", "give"),
        edge("give", "hasAdmin"),
        edge("hasAdmin", "inAnnounces", "true"),
        edge("hasAdmin", "never", "false"),
        edge("inAnnounces", "yes", "true"),
        edge("inAnnounces", "no", "false"),
      ],
    );
    const first = await runToEnd(document);
    expect(first.channelId).toBe(GENERAL);
    expect(first.transcript.at(-1)).toEqual({ text: "ailleurs" });
    const second = await runToEnd(document, (preview) => preview.setChannel(ANNOUNCES));
    expect(second.transcript.at(-1)).toEqual({ text: "annonces" });
    // The role given by the run stays in the run: the simulated roles are unchanged.
    expect(second.roles).toEqual([]);
  });

  it("keeps the test data between runs and answers storage blocks from them", async () => {
    const document = workflow(
      [
        trigger(),
        block("credit", "database", { key: "argent", scope: "member", operation: "add", value: "5", result: "solde" }),
        block("debit", "debit", { key: "argent", scope: "member", amount: "100", result: "reste" }),
        block("paid", "message", { text: "payé, reste {var:reste}" }),
        block("short", "message", { text: "solde {var:solde}, refusé" }),
      ],
      [
        edge("trigger", "credit"),
        edge("credit", "debit"),
        edge("debit", "paid", "true"),
        edge("debit", "short", "false"),
      ],
    );
    const preview = session(document);
    await preview.run(document, RESOURCES);
    expect(preview.getState().transcript).toEqual([{ text: "solde 5, refusé" }]);

    preview.setSeed({ key: "argent", value: "100" });
    preview.seedTestData();
    expect(preview.getState().seed.status).toBe("Valeur d’essai préparée. Aucune base réelle modifiée.");
    await preview.run(document, RESOURCES);
    expect(preview.getState().transcript).toEqual([{ text: "payé, reste 5" }]);
    await preview.run(document, RESOURCES);
    expect(preview.getState().transcript).toEqual([{ text: "solde 10, refusé" }]);

    preview.resetTestData();
    expect(preview.getState()).toMatchObject({ transcript: [], visited: [] });
    await preview.run(document, RESOURCES);
    expect(preview.getState().transcript).toEqual([{ text: "solde 5, refusé" }]);

    preview.setSeed({ key: "Argent" });
    preview.seedTestData();
    expect(preview.getState().seed.status).toBe("Clé invalide.");
  });

  it("keeps the older data storage apart from the local base", async () => {
    const document = chain(
      block("read", "data", { key: "argent", scope: "server", operation: "add", value: "", result: "vieux" }),
      block("show", "message", { text: "{var:vieux}" }),
    );
    const state = await runToEnd(document, (preview) => {
      preview.setSeed({ storage: "data", scope: "server", value: "40" });
      preview.seedTestData();
    });
    // An empty amount adds nothing to the older storage.
    expect(state.transcript).toEqual([{ text: "40" }]);
  });

  it("computes local values and runs a reusable block with its own variables", async () => {
    const inner = compositionTemplate();
    inner.nodes.push(
      block("double", "math", { left: "{var:prenom}", calculation: "multiply", right: "2", result: "double" }),
    );
    inner.nodes.push(block("end", "stop"));
    inner.edges.push(edge("message", "double"), edge("double", "end"));
    const document = chain(
      block("name", "setVariable", { key: "nom", value: "{username}" }),
      block("draw", "randomNumber", { min: 5, max: 5, result: "tirage" }),
      block("reuse", "composition", {
        name: "doubler",
        document: inner,
        inputs: [{ key: "prenom", type: "number", value: "{var:tirage}" }],
        outputs: [{ key: "double", type: "number", value: "" }],
      }),
      block("sum", "message", { text: "{var:nom} {var:tirage} {var:double} [{var:prenom}]" }),
    );
    const preview = session(document);
    await preview.run(document, RESOURCES);
    const state = preview.getState();
    expect(state.error).toBe("");
    expect(state.transcript).toEqual([{ text: "Bonjour 5" }, { text: "Visiteur 5 10 []" }]);
    // trigger, name, draw, reuse, inner trigger, inner message, double, end, sum
    expect(state.visited.at(-1)).toBe("Terminé · 9 blocs");
    const paths = state.steps.map((step) => step.path).filter((path, index, all) => path !== all[index - 1]);
    expect(paths).toEqual(["", "reuse", ""]);
    // Leaving the reusable block forgets the phases drawn before it.
    expect(state.phases).toEqual({ reuse: "exit", sum: "exit" });
  });

  it.each([
    [
      "a database add without value",
      block("db", "database", { operation: "add", value: "" }),
      "Les montants doivent être des entiers sûrs.",
    ],
    [
      "a division by zero",
      block("m", "math", { left: "1", calculation: "divide", right: "0" }),
      "La division par zéro est impossible.",
    ],
    [
      "a negative debit",
      block("d", "debit", { amount: "-1" }),
      "Le débit exige des montants entiers positifs ou nuls.",
    ],
  ])("ends the run on %s with the model's message", async (_case, failing, message) => {
    const after = [block("yes", "message", { text: "oui" }), block("no", "message", { text: "non" })];
    const document =
      failing.kind === "debit"
        ? workflow(
            [trigger(), failing, ...after],
            [edge("trigger", failing.id), edge(failing.id, "yes", "true"), edge(failing.id, "no", "false")],
          )
        : chain(failing, after[0]!);
    const state = await runToEnd(document);
    expect(state.error).toBe(message);
    expect(state.phases[failing.id]).toBe("error");
    expect(state.steps.at(-1)).toMatchObject({ nodeId: failing.id, phase: "error" });
    expect(state).toMatchObject({ running: false, active: null });
  });
});

describe("the run's start", () => {
  const withOption = (kind: "string" | "integer" | "boolean", required = false) =>
    chainFrom(
      trigger({ options: [{ name: "valeur", description: "Une valeur", kind, required }] }),
      block("m", "message", { text: "{option:valeur}" }),
    );

  it.each([
    ["a required option left blank", withOption("string", true), "  ", "Renseignez le paramètre obligatoire valeur."],
    [
      "a decimal integer",
      withOption("integer"),
      "1.5",
      "Le paramètre valeur doit être un entier entre −1 000 000 et 1 000 000.",
    ],
    [
      "an integer out of bounds",
      withOption("integer"),
      "-1000001",
      "Le paramètre valeur doit être un entier entre −1 000 000 et 1 000 000.",
    ],
    ["a text too long", withOption("string"), "x".repeat(1001), "Le paramètre valeur dépasse 1 000 caractères."],
  ])("refuses %s before any block", async (_case, document, value, message) => {
    const state = await runToEnd(document, (preview) => preview.setOption("valeur", value));
    expect(state).toMatchObject({ error: message, steps: [], transcript: [] });
  });

  it("accepts the option values a member could give, and an optional one left out", async () => {
    const given = await runToEnd(withOption("integer", true), (preview) => preview.setOption("valeur", "-1000000"));
    expect(given.transcript).toEqual([{ text: "-1000000" }]);
    const left = await runToEnd(withOption("boolean"));
    expect(left).toMatchObject({ error: "", transcript: [{ text: "" }] });
  });

  it("checks the trigger's roles and channels against the simulated ones", async () => {
    const restricted = chainFrom(
      trigger({ allowedRoles: [ADMIN], allowedChannels: [ANNOUNCES] }),
      block("m", "message"),
    );
    expect((await runToEnd(restricted)).error).toBe("Votre rôle simulé n’est pas autorisé.");
    expect((await runToEnd(restricted, (preview) => preview.setRoles([MEMBER, ADMIN]))).error).toBe(
      "Le salon simulé n’est pas autorisé.",
    );
    const allowed = await runToEnd(restricted, (preview) => {
      preview.setRoles([ADMIN]);
      preview.setChannel(ANNOUNCES);
    });
    expect(allowed.error).toBe("");
  });

  it("refuses an invalid document with its validation message", async () => {
    const broken = { ...starterWorkflow(), name: "Bonjour" };
    const state = await runToEnd(broken);
    expect(state.error).toBe("Nom slash : minuscules, chiffres, tiret ou underscore ; 32 caractères maximum.");
  });
});

describe("interactions", () => {
  const interactive = () =>
    workflow(
      [
        trigger(),
        block("pick", "menu", { text: "Choix de {username}" }),
        block("ask", "form"),
        block("go", "button", { text: "Prêt ?" }),
        block("a", "message", { text: "A {var:selection} {var:prenom}" }),
        block("b", "message", { text: "B" }),
      ],
      [
        edge("trigger", "pick"),
        edge("pick", "ask", "choice:a"),
        edge("pick", "b", "choice:b"),
        edge("ask", "go"),
        edge("go", "a"),
      ],
    );

  it("waits for the menu, the form and the single button, and follows the answers", async () => {
    const document = interactive();
    const preview = session(document);
    const done = preview.run(document, RESOURCES);
    await until(() => preview.getState().pending !== null);
    expect(preview.getState().pending).toMatchObject({ node: { id: "pick" }, text: "Choix de Visiteur" });
    preview.answer("a");
    await until(() => preview.getState().pending?.node.id === "ask");
    preview.answer({ prenom: "Ada" });
    await until(() => preview.getState().pending?.node.id === "go");
    preview.answer("continue");
    await done;
    expect(preview.getState()).toMatchObject({ error: "", transcript: [{ text: "A a Ada" }], pending: null });
    expect(preview.getState().visited).toEqual(["menu", "form", "button", "Terminé · 5 blocs"]);
  });

  it("ends a run whose interaction is left unanswered past the timeout", async () => {
    vi.useFakeTimers();
    const document = interactive();
    const preview = session(document);
    const done = preview.run(document, RESOURCES);
    await vi.advanceTimersByTimeAsync(10);
    expect(preview.getState().pending?.node.id).toBe("pick");
    await vi.advanceTimersByTimeAsync(119_980);
    expect(preview.getState().running).toBe(true);
    await vi.advanceTimersByTimeAsync(20);
    await done;
    expect(preview.getState()).toMatchObject({
      error: "Interaction expirée. Relancez l’aperçu.",
      pending: null,
      running: false,
    });
  });
});

describe("step by step and interruptions", () => {
  const branching = () =>
    workflow(
      [
        trigger(),
        block("test", "condition", { field: "channelIs", value: GENERAL }),
        block("yes", "message", { text: "oui" }),
        block("no", "message", { text: "non" }),
      ],
      [edge("trigger", "test"), edge("test", "yes", "true"), edge("test", "no", "false")],
    );

  it("stops at each block until the next step, showing its phase and the active block", async () => {
    const document = branching();
    const preview = session(document);
    preview.setStepMode(true);
    const done = preview.run(document, RESOURCES);
    await until(() => preview.getState().waitingForStep);
    expect(preview.getState()).toMatchObject({ active: "trigger", phases: { trigger: "enter" } });
    preview.nextStep();
    await until(() => preview.getState().active === "test");
    expect(preview.getState().phases).toEqual({ trigger: "exit", test: "enter" });
    preview.nextStep();
    await until(() => preview.getState().active === "yes");
    expect(preview.getState().phases).toEqual({ trigger: "exit", test: "exit", yes: "enter" });
    expect(preview.getState().transcript).toEqual([]);
    preview.nextStep();
    await done;
    expect(preview.getState()).toMatchObject({ transcript: [{ text: "oui" }], waitingForStep: false, active: null });
  });

  it("ends a waiting run silently when stopped, restarted or closed", async () => {
    const document = branching();
    const preview = session(document);
    preview.setStepMode(true);
    const first = preview.run(document, RESOURCES);
    await until(() => preview.getState().waitingForStep);
    preview.stop();
    await first;
    expect(preview.getState()).toMatchObject({ error: "", running: false, waitingForStep: false });

    const second = preview.run(document, RESOURCES);
    await until(() => preview.getState().waitingForStep);
    const third = preview.run(document, RESOURCES);
    await second;
    expect(preview.getState()).toMatchObject({
      error: "",
      running: true,
      steps: [{ nodeId: "trigger", phase: "enter" }],
    });

    await until(() => preview.getState().waitingForStep);
    preview.close();
    await third;
    expect(preview.getState()).toMatchObject({ error: "", transcript: [] });
  });

  it("ends a paced run at its next block once stopped, without touching the panel", async () => {
    vi.useFakeTimers();
    const document = starterWorkflow();
    const preview = new PreviewSession(document, undefined);
    const done = preview.run(document, RESOURCES);
    await vi.advanceTimersByTimeAsync(60);
    expect(preview.getState().steps).toHaveLength(1);
    preview.stop();
    preview.setStepMode(true);
    await vi.advanceTimersByTimeAsync(120);
    await done;
    expect(preview.getState()).toMatchObject({
      error: "",
      transcript: [],
      running: false,
      steps: [{ phase: "enter" }],
    });
  });

  it("keeps the last 500 entries of the step list", async () => {
    const blocks = Array.from({ length: 300 }, (_, index) =>
      block(`b${index}`, "setVariable", { key: "i", value: `${index}` }),
    );
    const document = chain(...blocks);
    const state = await runToEnd(document);
    expect(state.steps).toHaveLength(500);
    expect(state.steps.at(-1)).toMatchObject({ nodeId: "b299", phase: "exit", variables: { i: "299" } });
    expect(state.visited.at(-1)).toBe("Terminé · 301 blocs");
  });
});
