import {
  compositionTemplate,
  newBlockData,
  type BlockData,
  type BlockKind,
  type WorkflowDocument,
  type WorkflowEdge,
  type WorkflowNode,
} from "../../src/index";

type AnyNode = { id: string; kind: string; position: { x: number; y: number }; data: unknown };

export function trigger(data: Partial<BlockData<"slash">> = {}, id = "trigger"): WorkflowNode {
  return {
    id,
    kind: "slash",
    position: { x: 0, y: 0 },
    data: { allowedRoles: [], allowedChannels: [], permissions: "0", cooldown: 0, ephemeral: true, ...data },
  };
}

/** A block of a kind with its new-block data, optionally overridden. */
export function block<K extends Exclude<BlockKind, "slash">>(
  id: string,
  kind: K,
  data: Partial<BlockData<K>> = {},
): WorkflowNode {
  return { id, kind, position: { x: 0, y: 0 }, data: { ...newBlockData(kind), ...data } } as WorkflowNode;
}

let edgeCount = 0;
export function edge(source: string, target: string, branch = "next", id?: string): WorkflowEdge {
  return { id: id ?? `e${++edgeCount}`, source, target, branch };
}

export function workflow(nodes: (WorkflowNode | AnyNode)[], edges: WorkflowEdge[], name = "test"): WorkflowDocument {
  return { schemaVersion: 1, name, description: "Commande de test", nodes: nodes as WorkflowNode[], edges };
}

/** Trigger followed by the given blocks in a chain on `next`. */
export function chain(...blocks: WorkflowNode[]): WorkflowDocument {
  const nodes = [trigger(), ...blocks];
  return workflow(
    nodes,
    blocks.map((node, index) => edge(nodes[index]!.id, node.id)),
  );
}

/** A command wrapping `inner` in a reusable block, `levels` times. */
export function nested(levels: number, inner: WorkflowDocument = compositionTemplate()): WorkflowDocument {
  let document = inner;
  for (let level = 0; level < levels; level += 1) {
    const wrapper = chain(block("c", "composition", { document }));
    document = level === levels - 1 ? wrapper : { ...wrapper, name: "action" };
  }
  return document;
}
