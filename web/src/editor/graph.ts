import type { Connection, Edge, Node, NodeChange } from "@xyflow/react";
import type { BlockData, BlockKind, Position, WorkflowDocument, WorkflowEdge, WorkflowNode } from "@vorlane/model";
import { blockGeometry } from "./blockGeometry";

/** What a canvas node carries: the block's kind and its data record, exactly as the document holds it. */
export type BlockNodeData = { kind: BlockKind; form: BlockData };
export type CanvasNode = Node<BlockNodeData, "vorlane">;
export type CanvasEdge = Edge;

export const NODE_TYPE = "vorlane";
export const EDGE_TYPE = "smoothstep";

/** The label of a connection drawn on the canvas: only the two outputs of a test carry one. */
export function drawnLabel(branch: string): string | undefined {
  if (branch === "true") return "Oui";
  if (branch === "false") return "Non";
  return undefined;
}

/** The label of a saved connection leaving from `branch`: a choice's output shows the choice's value. */
export function branchLabel(branch: string): string | undefined {
  return branch.startsWith("choice:") ? branch.slice("choice:".length) : drawnLabel(branch);
}

/**
 * A block of an opened document, with the size and handles it will be drawn with: the canvas places
 * and connects the blocks out of view without drawing them, and measures each block once it is drawn.
 */
export function toCanvasNode(node: WorkflowNode): CanvasNode {
  const { width, height, handles } = blockGeometry(node);
  return {
    id: node.id,
    position: { x: node.position.x, y: node.position.y },
    type: NODE_TYPE,
    ...(node.kind === "slash" ? { deletable: false } : {}),
    data: { kind: node.kind, form: node.data },
    measured: { width, height },
    handles,
  };
}

/** A block that keeps the handles the canvas measures on it, in place of those foreseen at opening. */
function measuredOnCanvas(node: CanvasNode): CanvasNode {
  if (node.handles === undefined) return node;
  const { handles: _foreseen, ...measured } = node;
  return measured;
}

/** A block drawn at another size than foreseen keeps the handles the canvas measured on it. */
export function withMeasuredHandles(nodes: CanvasNode[], changes: readonly NodeChange<CanvasNode>[]): CanvasNode[] {
  const resized = new Set(changes.flatMap((change) => (change.type === "dimensions" ? [change.id] : [])));
  if (resized.size === 0) return nodes;
  return nodes.map((node) => (resized.has(node.id) ? measuredOnCanvas(node) : node));
}

export function toCanvasEdge(id: string, source: string, target: string, branch: string): CanvasEdge {
  return labelledEdge(id, source, target, branch, branchLabel(branch));
}

function labelledEdge(
  id: string,
  source: string,
  target: string,
  branch: string,
  label: string | undefined,
): CanvasEdge {
  return { id, source, target, sourceHandle: branch, type: EDGE_TYPE, ...(label === undefined ? {} : { label }) };
}

export type Canvas = { name: string; description: string; nodes: CanvasNode[]; edges: CanvasEdge[] };

export function documentToCanvas(document: WorkflowDocument): Canvas {
  return {
    name: document.name,
    description: document.description,
    nodes: document.nodes.map(toCanvasNode),
    edges: document.edges.map((edge) => toCanvasEdge(edge.id, edge.source, edge.target, edge.branch)),
  };
}

/** The current document, keys in the order of the export file. */
export function canvasToDocument(canvas: Canvas): WorkflowDocument {
  return {
    schemaVersion: 1,
    name: canvas.name,
    description: canvas.description,
    nodes: canvas.nodes.map(
      (node) =>
        ({
          id: node.id,
          kind: node.data.kind,
          position: { x: node.position.x, y: node.position.y },
          data: node.data.form,
        }) as WorkflowNode,
    ),
    edges: canvas.edges.map((edge): WorkflowEdge => ({
      id: edge.id,
      source: edge.source,
      target: edge.target,
      branch: edge.sourceHandle || "next",
    })),
  };
}

export function triggerId(nodes: readonly CanvasNode[]): string | undefined {
  return nodes.find((node) => node.data.kind === "slash")?.id;
}

/** Whether `to` can be reached from `from` along the edges. */
export function reaches(from: string, to: string, edges: readonly CanvasEdge[]): boolean {
  const seen = new Set<string>([from]);
  const pending = [from];
  while (pending.length > 0) {
    const current = pending.pop()!;
    if (current === to) return true;
    for (const edge of edges) {
      if (edge.source === current && !seen.has(edge.target)) {
        seen.add(edge.target);
        pending.push(edge.target);
      }
    }
  }
  return false;
}

type Link = Pick<Connection, "source" | "target">;

/** A connection the canvas refuses: onto itself, into the trigger, or closing a loop. */
export function isRefusedConnection(link: Link, nodes: readonly CanvasNode[], edges: readonly CanvasEdge[]): boolean {
  if (!link.source || !link.target || link.source === link.target) return true;
  const target = nodes.find((node) => node.id === link.target);
  if (!target || target.data.kind === "slash") return true;
  return reaches(link.target, link.source, edges);
}

/** The edges once `connection` is drawn: a new edge, unless the very same one exists already. */
export function connect(edges: CanvasEdge[], connection: Connection, id: string): CanvasEdge[] {
  const branch = connection.sourceHandle || "next";
  const exists = edges.some(
    (edge) =>
      edge.source === connection.source &&
      (edge.sourceHandle || "next") === branch &&
      edge.target === connection.target,
  );
  return exists
    ? edges
    : [...edges, labelledEdge(id, connection.source, connection.target, branch, drawnLabel(branch))];
}

/** Every edge leaving `nodeId` on `from` now leaves on `to`. */
export function moveBranch(edges: CanvasEdge[], nodeId: string, from: string, to: string): CanvasEdge[] {
  return edges.map((edge) =>
    edge.source === nodeId && (edge.sourceHandle || "next") === from
      ? toCanvasEdge(edge.id, edge.source, edge.target, to)
      : edge,
  );
}

/**
 * Merges a property form's changed fields into a block. A button block that gets its first list of
 * buttons moves its `next` connections to the first button's output.
 */
export function updateBlock(
  canvas: Pick<Canvas, "nodes" | "edges">,
  nodeId: string,
  patch: Record<string, unknown>,
): Pick<Canvas, "nodes" | "edges"> {
  const node = canvas.nodes.find((candidate) => candidate.id === nodeId);
  if (!node) return canvas;
  let edges = canvas.edges;
  const form = node.data.form as Record<string, unknown>;
  const buttons = patch.buttons as { value: string }[] | undefined;
  if (node.data.kind === "button" && form.buttons === undefined && buttons && buttons.length > 0) {
    edges = moveBranch(edges, nodeId, "next", `choice:${buttons[0].value}`);
  }
  // Its outputs may change: the block measures them again once drawn.
  const updated = measuredOnCanvas({ ...node, data: { ...node.data, form: { ...form, ...patch } as BlockData } });
  return { nodes: canvas.nodes.map((candidate) => (candidate.id === nodeId ? updated : candidate)), edges };
}

/** The canvas without `nodeId` and every connection to or from it. */
export function removeBlock(canvas: Pick<Canvas, "nodes" | "edges">, nodeId: string): Pick<Canvas, "nodes" | "edges"> {
  return {
    nodes: canvas.nodes.filter((node) => node.id !== nodeId),
    edges: canvas.edges.filter((edge) => edge.source !== nodeId && edge.target !== nodeId),
  };
}

/** Where a block added from a palette button goes, given the node count before it. */
export function paletteDropPoint(count: number): Position {
  return { x: 330 + 300 * (count % 2), y: 80 + 85 * count };
}

/** Where a reusable model inserted from the library goes, given the node count before it. */
export function libraryDropPoint(count: number): Position {
  return { x: 350, y: 250 + 50 * count };
}
