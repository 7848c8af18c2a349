import { describe, expect, it } from "vitest";
import { compositionTemplate, starterWorkflow, validateWorkflow, WorkflowError } from "../src/index";
import { block, chain, edge, nested, trigger, workflow } from "./support/documents";

const ROLE = "123456789012345678";

function messageOf(document: unknown): string | undefined {
  try {
    validateWorkflow(document);
    return undefined;
  } catch (error) {
    expect(error).toBeInstanceOf(WorkflowError);
    return (error as Error).message;
  }
}

const option = (name: string, required: boolean) => ({
  name,
  description: "Option",
  kind: "string" as const,
  required,
});
const yesNo = (id: string) => [edge(id, "m1", "true"), edge(id, "m2", "false")];

const cases: [string, unknown, string | undefined][] = [
  ["the starter command", starterWorkflow(), undefined],
  ["a shape failure", { ...starterWorkflow(), name: "ping" }, "Ce nom est réservé au système."],
  ["not an object", "bonjour", "Type invalide : objet attendu."],
  ["8 nested reusable blocks", nested(8), undefined],
  ["9 nested reusable blocks", nested(9), "Imbrication des blocs réutilisables trop profonde (8 maximum)."],
  [
    "a ninth level whatever it holds",
    nested(9, { broken: true } as never),
    "Imbrication des blocs réutilisables trop profonde (8 maximum).",
  ],
  [
    "an inner shape failure",
    nested(1, { ...compositionTemplate(), description: "" }),
    "Trop court : au moins 1 caractère.",
  ],
  [
    "an inner trigger with a cooldown, not ephemeral",
    nested(1, {
      ...compositionTemplate(),
      nodes: [trigger({ cooldown: 30, ephemeral: false }), block("message", "message")],
    }),
    undefined,
  ],
  ...(
    [
      ["a role", { allowedRoles: [ROLE] }],
      ["a channel", { allowedChannels: [ROLE] }],
      ["a permission", { permissions: "8" }],
      ["an option", { options: [option("texte", false)] }],
    ] as [string, Parameters<typeof trigger>[0]][]
  ).map(([label, data]): [string, unknown, string] => [
    `an inner trigger with ${label}`,
    nested(1, { ...compositionTemplate(), nodes: [trigger(data), block("message", "message")] }),
    "Un bloc réutilisable hérite du déclencheur parent ; retirez les restrictions et options du déclencheur interne.",
  ]),
  [
    "an option token in an inner message",
    nested(1, {
      ...compositionTemplate(),
      nodes: [trigger(), block("message", "message", { text: "{option:pseudo}" })],
    }),
    "L’option « pseudo » utilisée dans le message n’est pas déclarée dans le déclencheur.",
  ],
  [
    "an option token in an inner log",
    nested(1, { ...compositionTemplate(), nodes: [trigger(), block("message", "log", { text: "{option:pseudo}" })] }),
    undefined,
  ],
  [
    "two nodes with one id",
    workflow([trigger(), block("m", "message"), block("m", "log")], [edge("trigger", "m")]),
    "Les identifiants des blocs doivent être uniques.",
  ],
  [
    "no trigger",
    workflow([block("a", "message"), block("b", "message")], [edge("a", "b")]),
    "Une commande possède exactement un déclencheur slash.",
  ],
  [
    "two triggers",
    workflow([trigger(), trigger({}, "t2")], [edge("trigger", "t2")]),
    "Une commande possède exactement un déclencheur slash.",
  ],
  [
    "two options with one name",
    workflow(
      [trigger({ options: [option("a", true), option("a", true)] }), block("m", "message")],
      [edge("trigger", "m")],
    ),
    "Chaque option doit avoir un nom unique.",
  ],
  [
    "options required, optional, required",
    workflow(
      [trigger({ options: [option("a", true), option("b", false), option("c", true)] }), block("m", "message")],
      [edge("trigger", "m")],
    ),
    "Placez les options obligatoires avant les options facultatives.",
  ],
  [
    "options required, required, optional",
    workflow(
      [trigger({ options: [option("a", true), option("b", true), option("c", false)] }), block("m", "message")],
      [edge("trigger", "m")],
    ),
    undefined,
  ],
  [
    "an undeclared option in a message",
    chain(block("m", "message", { text: "Salut {option:pseudo}" })),
    "L’option « pseudo » utilisée dans le message n’est pas déclarée dans le déclencheur.",
  ],
  [
    "an undeclared option in an embed description",
    chain(block("m", "embed", { description: "{option:x-y}" })),
    "L’option « x-y » utilisée dans le message n’est pas déclarée dans le déclencheur.",
  ],
  [
    "an undeclared option in a sendChannel",
    chain(block("m", "sendChannel", { channelId: ROLE, text: "{option:pseudo}" })),
    undefined,
  ],
  [
    "a declared option",
    workflow(
      [trigger({ options: [option("pseudo", true)] }), block("m", "message", { text: "{option:pseudo}" })],
      [edge("trigger", "m")],
    ),
    undefined,
  ],
  [
    "two equal menu values",
    workflow(
      [
        trigger(),
        block("menu", "menu", {
          options: [
            { label: "A", value: "a" },
            { label: "B", value: "a" },
          ],
        }),
        block("m1", "message"),
      ],
      [edge("trigger", "menu"), edge("menu", "m1", "choice:a")],
    ),
    "Chaque valeur de choix doit être unique.",
  ],
  [
    "draw bounds reversed",
    chain(block("r", "randomNumber", { min: 10, max: 9 })),
    "La borne maximale doit être supérieure ou égale à la borne minimale.",
  ],
  // A number past the range of a double reads the field's own bound.
  ["a cooldown past every bound", chain(trigger({ cooldown: 1e20 })), "Nombre trop grand : au plus 3600."],
  ["a cooldown far below zero", chain(trigger({ cooldown: -1e20 })), "Nombre trop petit : au moins 0."],
  [
    "a draw bound past every bound",
    chain(block("r", "randomNumber", { min: 0, max: 1e20 })),
    "Nombre trop grand : au plus 1000000.",
  ],
  [
    "a draw bound far below every bound",
    chain(block("r", "randomNumber", { min: -1e20, max: 0 })),
    "Nombre trop petit : au moins -1000000.",
  ],
  [
    "an edge to a missing node",
    workflow([trigger(), block("m", "message")], [edge("trigger", "m"), edge("m", "ghost")]),
    "Connexion invalide ou retour vers le déclencheur.",
  ],
  [
    "an edge into the trigger, before any walk",
    workflow(
      [trigger(), block("m", "message"), block("x", "message")],
      [edge("trigger", "m"), edge("x", "x"), edge("m", "trigger")],
    ),
    "Connexion invalide ou retour vers le déclencheur.",
  ],
  [
    "two edges on one output",
    workflow([trigger(), block("a", "message"), block("b", "message")], [edge("trigger", "a"), edge("trigger", "b")]),
    "Une seule connexion est autorisée par sortie de bloc.",
  ],
  [
    "two edges with one id",
    workflow(
      [trigger(), block("a", "message"), block("b", "message")],
      [edge("trigger", "a", "next", "same"), edge("a", "b", "next", "same")],
    ),
    "Une seule connexion est autorisée par sortie de bloc.",
  ],
  [
    "an edge from a stop block",
    workflow([trigger(), block("s", "stop"), block("m", "message")], [edge("trigger", "s"), edge("s", "m")]),
    "La sortie choisie ne correspond pas à ce bloc.",
  ],
  [
    "next from a button with buttons",
    workflow(
      [
        trigger(),
        block("b", "button", { buttons: [{ label: "Go", value: "go", style: "primary" }] }),
        block("m", "message"),
      ],
      [edge("trigger", "b"), edge("b", "m")],
    ),
    "La sortie choisie ne correspond pas à ce bloc.",
  ],
  [
    "a choice the menu does not hold",
    workflow(
      [trigger(), block("menu", "menu"), block("m", "message")],
      [edge("trigger", "menu"), edge("menu", "m", "choice:z")],
    ),
    "La sortie choisie ne correspond pas à ce bloc.",
  ],
  [
    "a loop",
    workflow(
      [trigger(), block("a", "message"), block("b", "message")],
      [edge("trigger", "a"), edge("a", "b"), edge("b", "a")],
    ),
    "Les boucles sont interdites.",
  ],
  [
    "a diamond",
    workflow(
      [trigger(), block("c", "compare"), block("m1", "message"), block("m2", "message"), block("end", "log")],
      [edge("trigger", "c"), ...yesNo("c"), edge("m1", "end"), edge("m2", "end")],
    ),
    undefined,
  ],
  [
    "a loop the trigger does not reach",
    workflow(
      [trigger(), block("m", "message"), block("a", "message"), block("b", "message")],
      [edge("trigger", "m"), edge("a", "b"), edge("b", "a")],
    ),
    "Tous les blocs doivent être reliés au déclencheur.",
  ],
  [
    "a condition with only its yes output",
    workflow(
      [trigger(), block("c", "condition", { value: ROLE }), block("m1", "message")],
      [edge("trigger", "c"), edge("c", "m1", "true")],
    ),
    "Les deux sorties Oui/Non de chaque condition doivent être reliées.",
  ],
  [
    "a menu option left unconnected",
    workflow(
      [trigger(), block("menu", "menu"), block("m1", "message")],
      [edge("trigger", "menu"), edge("menu", "m1", "choice:a")],
    ),
    "Reliez chaque option du menu à une action.",
  ],
];

const duplicateForm = block("f", "form", {
  fields: [
    { key: "nom", label: "Nom", required: true, paragraph: false },
    { key: "nom", label: "Nom", required: true, paragraph: false },
  ],
});
const halfMenu = block("menu", "menu");
cases.push(
  [
    "a duplicate form key before an unconnected menu",
    workflow(
      [trigger(), duplicateForm, halfMenu, block("m1", "message")],
      [edge("trigger", "f"), edge("f", "menu"), edge("menu", "m1", "choice:a")],
    ),
    "Chaque champ du formulaire doit avoir une clé unique.",
  ],
  [
    "a duplicate form key after an unconnected menu",
    workflow(
      [trigger(), halfMenu, duplicateForm, block("m1", "message")],
      [edge("trigger", "f"), edge("f", "menu"), edge("menu", "m1", "choice:a")],
    ),
    "Reliez chaque option du menu à une action.",
  ],
);

describe("validateWorkflow", () => {
  it.each(cases)("%s", (_label, document, message) => {
    expect(messageOf(document)).toBe(message);
  });

  it("answers the parsed document and leaves the input untouched", () => {
    const document = starterWorkflow();
    const copy = structuredClone(document);
    expect(validateWorkflow(document)).toEqual(copy);
    expect(document).toEqual(copy);
  });
});
