import type { WorkflowDocument, WorkflowNodeOf } from "./document";

function unrestrictedTrigger(x: number, y: number, cooldown: number): WorkflowNodeOf<"slash"> {
  return {
    id: "trigger",
    kind: "slash",
    position: { x, y },
    data: { allowedRoles: [], allowedChannels: [], permissions: "0", cooldown, ephemeral: true },
  };
}

/** The /bonjour command a new command starts from (a fresh copy at every call). */
export function starterWorkflow(): WorkflowDocument {
  return {
    schemaVersion: 1,
    name: "bonjour",
    description: "Une première commande personnalisée",
    nodes: [
      unrestrictedTrigger(80, 150, 5),
      {
        id: "message",
        kind: "message",
        position: { x: 380, y: 150 },
        data: { text: "Bonjour {username} ! Bienvenue sur {server}." },
      },
    ],
    edges: [{ id: "first", source: "trigger", target: "message", branch: "next" }],
  };
}

/** The inner document of a new reusable block (a fresh copy at every call). */
export function compositionTemplate(): WorkflowDocument {
  return {
    schemaVersion: 1,
    name: "action",
    description: "Bloc réutilisable",
    nodes: [
      unrestrictedTrigger(0, 0, 0),
      { id: "message", kind: "message", position: { x: 300, y: 0 }, data: { text: "Bonjour {var:prenom}" } },
    ],
    edges: [{ id: "next", source: "trigger", target: "message", branch: "next" }],
  };
}
