import { WorkflowError } from "../shared/errors";
import { frenchIssues } from "../shared/values";
import { choicesOf, outputsOf, YES_NO_KINDS } from "./blocks";
import { workflowDocumentSchema, type WorkflowDocument, type WorkflowNode, type WorkflowNodeOf } from "./document";

export const MAX_NESTING = 8;

const OPTION_TOKEN = /\{option:([a-z][a-z0-9_-]{0,31})\}/g;

/**
 * Decides whether a document may be saved, published, run or imported. Answers the parsed
 * document, or throws a WorkflowError carrying the first failed rule's sentence.
 */
export function validateWorkflow(document: unknown, depth = 0): WorkflowDocument {
  if (depth > MAX_NESTING) fail("Imbrication des blocs réutilisables trop profonde (8 maximum).");
  const parsed = checkShape(document);
  checkCompositions(parsed, depth);
  checkUniqueNodeIds(parsed.nodes);
  const trigger = findTrigger(parsed.nodes);
  checkTriggerOptions(parsed.nodes, trigger);
  checkChoiceValues(parsed.nodes);
  checkDrawBounds(parsed.nodes);
  const byId = new Map(parsed.nodes.map((node) => [node.id, node]));
  checkEdges(parsed, byId, trigger);
  checkReachable(parsed, trigger);
  checkYesNoOutputs(parsed);
  checkChoicesAndFields(parsed);
  return parsed;
}

function fail(message: string): never {
  throw new WorkflowError(message);
}

function checkShape(document: unknown): WorkflowDocument {
  const result = workflowDocumentSchema.safeParse(document, frenchIssues);
  if (result.success) return result.data;
  fail(result.error.issues[0]?.message || "Workflow invalide.");
}

/** The single trigger of a document that passed validation. */
export function triggerOf(document: WorkflowDocument): WorkflowNodeOf<"slash"> {
  return document.nodes.find((node): node is WorkflowNodeOf<"slash"> => node.kind === "slash")!;
}

function checkCompositions(document: WorkflowDocument, depth: number): void {
  for (const node of document.nodes) {
    if (node.kind !== "composition") continue;
    const inner = validateWorkflow(node.data.document, depth + 1);
    const { permissions, allowedRoles, allowedChannels, options } = triggerOf(inner).data;
    if (permissions !== "0" || allowedRoles.length > 0 || allowedChannels.length > 0 || (options?.length ?? 0) > 0) {
      fail(
        "Un bloc réutilisable hérite du déclencheur parent ; retirez les restrictions et options du déclencheur interne.",
      );
    }
  }
}

function checkUniqueNodeIds(nodes: WorkflowNode[]): void {
  if (new Set(nodes.map((node) => node.id)).size !== nodes.length) {
    fail("Les identifiants des blocs doivent être uniques.");
  }
}

function findTrigger(nodes: WorkflowNode[]): WorkflowNodeOf<"slash"> {
  const triggers = nodes.filter((node): node is WorkflowNodeOf<"slash"> => node.kind === "slash");
  if (triggers.length !== 1) fail("Une commande possède exactement un déclencheur slash.");
  return triggers[0]!;
}

function checkTriggerOptions(nodes: WorkflowNode[], trigger: WorkflowNodeOf<"slash">): void {
  const options = trigger.data.options ?? [];
  const names = new Set(options.map((option) => option.name));
  if (names.size !== options.length) fail("Chaque option doit avoir un nom unique.");
  if (options.some((option, index) => option.required && options.slice(0, index).some((before) => !before.required))) {
    fail("Placez les options obligatoires avant les options facultatives.");
  }
  for (const node of nodes) {
    const texts =
      node.kind === "message"
        ? [node.data.text]
        : node.kind === "embed"
          ? [node.data.title, node.data.description]
          : [];
    for (const value of texts) {
      for (const match of value.matchAll(OPTION_TOKEN)) {
        if (!names.has(match[1]!)) {
          fail(`L’option « ${match[1]} » utilisée dans le message n’est pas déclarée dans le déclencheur.`);
        }
      }
    }
  }
}

function checkChoiceValues(nodes: WorkflowNode[]): void {
  for (const node of nodes) {
    const choices = choicesOf(node);
    if (choices && new Set(choices.map((choice) => choice.value)).size !== choices.length) {
      fail("Chaque valeur de choix doit être unique.");
    }
  }
}

function checkDrawBounds(nodes: WorkflowNode[]): void {
  for (const node of nodes) {
    if (node.kind === "randomNumber" && node.data.max < node.data.min) {
      fail("La borne maximale doit être supérieure ou égale à la borne minimale.");
    }
  }
}

function checkEdges(document: WorkflowDocument, byId: Map<string, WorkflowNode>, trigger: WorkflowNode): void {
  const usedOutputs = new Set<string>();
  const edgeIds = new Set<string>();
  for (const edge of document.edges) {
    const source = byId.get(edge.source);
    if (!source || !byId.has(edge.target) || edge.target === trigger.id) {
      fail("Connexion invalide ou retour vers le déclencheur.");
    }
    const output = outputKey(edge.source, edge.branch);
    if (usedOutputs.has(output) || edgeIds.has(edge.id)) fail("Une seule connexion est autorisée par sortie de bloc.");
    usedOutputs.add(output);
    edgeIds.add(edge.id);
    if (!outputsOf(source).includes(edge.branch)) fail("La sortie choisie ne correspond pas à ce bloc.");
  }
}

function outputKey(source: string, branch: string): string {
  return `${source}\u0000${branch}`;
}

/** Depth-first walk from the trigger: no loop, and every block reached. */
function checkReachable(document: WorkflowDocument, trigger: WorkflowNode): void {
  const targets = new Map<string, string[]>();
  for (const edge of document.edges) {
    const list = targets.get(edge.source) ?? [];
    list.push(edge.target);
    targets.set(edge.source, list);
  }
  const onPath = new Set<string>();
  const finished = new Set<string>();
  const stack: { id: string; next: number }[] = [{ id: trigger.id, next: 0 }];
  onPath.add(trigger.id);
  while (stack.length > 0) {
    const frame = stack[stack.length - 1]!;
    const target = targets.get(frame.id)?.[frame.next++];
    if (target === undefined) {
      stack.pop();
      onPath.delete(frame.id);
      finished.add(frame.id);
    } else if (onPath.has(target)) {
      fail("Les boucles sont interdites.");
    } else if (!finished.has(target)) {
      onPath.add(target);
      stack.push({ id: target, next: 0 });
    }
  }
  if (document.nodes.some((node) => !finished.has(node.id))) {
    fail("Tous les blocs doivent être reliés au déclencheur.");
  }
}

function connectedOutputs(document: WorkflowDocument): Set<string> {
  return new Set(document.edges.map((edge) => outputKey(edge.source, edge.branch)));
}

function checkYesNoOutputs(document: WorkflowDocument): void {
  const connected = connectedOutputs(document);
  for (const node of document.nodes) {
    if (
      YES_NO_KINDS.has(node.kind) &&
      !(connected.has(outputKey(node.id, "true")) && connected.has(outputKey(node.id, "false")))
    ) {
      fail("Les deux sorties Oui/Non de chaque condition doivent être reliées.");
    }
  }
}

function checkChoicesAndFields(document: WorkflowDocument): void {
  const connected = connectedOutputs(document);
  for (const node of document.nodes) {
    const choices = choicesOf(node);
    if (choices?.some((choice) => !connected.has(outputKey(node.id, `choice:${choice.value}`)))) {
      fail("Reliez chaque option du menu à une action.");
    }
    if (node.kind === "form" && new Set(node.data.fields.map((field) => field.key)).size !== node.data.fields.length) {
      fail("Chaque champ du formulaire doit avoir une clé unique.");
    }
  }
}
