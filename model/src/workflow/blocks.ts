import type { BlockData, BlockKind, WorkflowNode } from "./document";
import { compositionTemplate } from "./templates";

/** Palette label of each block kind. */
export const BLOCK_LABELS: Record<BlockKind, string> = {
  slash: "Déclencheur slash",
  message: "Envoyer un message",
  embed: "Envoyer un embed",
  sendChannel: "Message dans un salon",
  directMessage: "Message privé",
  randomMessage: "Message aléatoire",
  menu: "Menu déroulant",
  button: "Bouton interactif",
  form: "Formulaire",
  ticketOpen: "Ouvrir un ticket",
  ticketClose: "Fermer un ticket",
  composition: "Bloc réutilisable",
  createChannel: "Créer un salon",
  renameChannel: "Renommer un salon",
  deleteChannel: "Supprimer un salon",
  addRole: "Attribuer un rôle",
  removeRole: "Retirer un rôle",
  database: "Base locale : lire / écrire",
  databaseCondition: "Condition sur la base",
  debit: "Débiter si solde suffisant",
  condition: "Condition SI / SINON",
  compare: "Comparer des valeurs",
  setVariable: "Définir une variable",
  data: "Données / économie",
  math: "Calculer une valeur",
  randomNumber: "Tirer un nombre",
  log: "Écrire dans le journal",
  stop: "Terminer le parcours",
};

/** Kinds whose outputs are `true` and `false`. */
export const YES_NO_KINDS: ReadonlySet<BlockKind> = new Set(["condition", "compare", "databaseCondition", "debit"]);

export interface Choice {
  label: string;
  value: string;
}

/** The choice list of a node: a menu's options, or a button block's buttons when it has some. */
export function choicesOf(node: WorkflowNode): Choice[] | undefined {
  if (node.kind === "menu") return node.data.options;
  if (node.kind === "button") return node.data.buttons;
  return undefined;
}

/** The branches an edge may leave this node from. */
export function outputsOf(node: WorkflowNode): string[] {
  if (YES_NO_KINDS.has(node.kind)) return ["true", "false"];
  const choices = choicesOf(node);
  if (choices) return choices.map((choice) => `choice:${choice.value}`);
  if (node.kind === "stop") return [];
  return ["next"];
}

/** Kinds whose new data the editor's own forms set; every other kind gets `defaultBlockData`. */
export type GenericBlockKind = Exclude<
  BlockKind,
  "slash" | "message" | "embed" | "condition" | "addRole" | "removeRole"
>;

const GENERIC_DEFAULTS: { [K in GenericBlockKind]: () => BlockData<K> } = {
  sendChannel: () => ({ channelId: "", text: "Votre message" }),
  directMessage: () => ({ text: "Votre message privé" }),
  randomMessage: () => ({ texts: ["Bonjour !", "Salut !"] }),
  menu: () => ({
    text: "Choisissez une option",
    options: [
      { label: "Option A", value: "a" },
      { label: "Option B", value: "b" },
    ],
  }),
  button: () => ({ text: "Cliquez pour continuer", label: "Continuer" }),
  form: () => ({
    title: "Votre formulaire",
    buttonLabel: "Ouvrir le formulaire",
    fields: [{ key: "prenom", label: "Votre prénom", required: true, paragraph: false }],
  }),
  ticketOpen: () => ({ result: "salon_ticket" }),
  ticketClose: () => ({ channelId: "{var:salon_ticket}" }),
  composition: () => ({
    name: "Bloc réutilisable",
    revision: 1,
    document: compositionTemplate(),
    inputs: [{ key: "prenom", type: "string", value: "Visiteur" }],
    outputs: [],
  }),
  createChannel: () => ({ name: "nouveau-salon", type: "text", parentId: "" }),
  renameChannel: () => ({ channelId: "", name: "nouveau-nom" }),
  deleteChannel: () => ({ channelId: "" }),
  database: () => ({ key: "argent", scope: "member", operation: "read", value: "0", result: "solde" }),
  databaseCondition: () => ({ key: "profil", scope: "member", test: "exists", value: "" }),
  debit: () => ({ key: "argent", scope: "member", amount: "10", result: "solde" }),
  compare: () => ({ left: "{var:solde}", operator: "gte", right: "100" }),
  setVariable: () => ({ key: "prenom", value: "Visiteur" }),
  data: () => ({ key: "argent", scope: "member", operation: "read", value: "0", result: "solde" }),
  math: () => ({ left: "10", calculation: "add", right: "5", result: "total" }),
  randomNumber: () => ({ min: 1, max: 100, result: "tirage" }),
  log: () => ({ text: "Étape atteinte par {username}" }),
  stop: () => ({}),
};

/** A new data record for a block added from the palette and edited by the generic form. */
export function defaultBlockData<K extends GenericBlockKind>(kind: K): BlockData<K> {
  return GENERIC_DEFAULTS[kind]() as BlockData<K>;
}

const OWN_FORM_DEFAULTS: { [K in Exclude<BlockKind, GenericBlockKind | "slash">]: () => BlockData<K> } = {
  message: () => ({ text: "Votre message" }),
  embed: () => ({ title: "Titre", description: "Description", color: "#823BE5" }),
  condition: () => ({ field: "memberHasRole", value: "" }),
  addRole: () => ({ roleId: "" }),
  removeRole: () => ({ roleId: "" }),
};

/** The data of a block newly added to the canvas (the trigger is never added). */
export function newBlockData<K extends Exclude<BlockKind, "slash">>(kind: K): BlockData<K> {
  const make = (Object.hasOwn(OWN_FORM_DEFAULTS, kind) ? OWN_FORM_DEFAULTS : GENERIC_DEFAULTS) as Record<
    string,
    () => unknown
  >;
  return make[kind]() as BlockData<K>;
}
