import { applyEdgeChanges, applyNodeChanges, type Connection, type EdgeChange, type NodeChange } from "@xyflow/react";
import {
  newBlockData,
  type BlockData,
  type CompositionRecord,
  type Position,
  type WorkflowDocument,
  type WorkflowRecord,
} from "@vorlane/model";
import {
  canvasToDocument,
  connect,
  documentToCanvas,
  isRefusedConnection,
  libraryDropPoint,
  removeBlock,
  triggerId,
  updateBlock,
  withMeasuredHandles,
  NODE_TYPE,
  type CanvasEdge,
  type CanvasNode,
} from "./graph";
import type { PaletteKind } from "./palette";

/** The command being edited: its canvas, its name and description, the open record and the two flags. */
export type Draft = {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  name: string;
  description: string;
  /** The block shown by the inspector. */
  selectedId: string | null;
  /** The saved command, none for a new one. */
  record: WorkflowRecord | undefined;
  dirty: boolean;
  valid: boolean;
};

export type DraftAction =
  | { type: "nodesChanged"; changes: NodeChange<CanvasNode>[] }
  | { type: "edgesChanged"; changes: EdgeChange<CanvasEdge>[] }
  | { type: "connected"; connection: Connection; id: string }
  | { type: "added"; kind: PaletteKind; position: Position; id: string }
  | { type: "inserted"; model: Pick<CompositionRecord, "name" | "revision" | "document">; id: string }
  | { type: "updated"; nodeId: string; patch: Record<string, unknown> }
  | { type: "removed"; nodeId: string }
  | { type: "selected"; nodeId: string | null }
  | { type: "renamed"; name: string }
  | { type: "described"; description: string }
  | { type: "imported"; document: WorkflowDocument }
  | { type: "validated" }
  /** `document` is the canvas as it was sent to be saved. */
  | { type: "saved"; record: WorkflowRecord; document: WorkflowDocument }
  | { type: "published"; record: WorkflowRecord }
  | { type: "restored"; record: WorkflowRecord };

function withSelection(nodes: CanvasNode[], selectedId: string | null): CanvasNode[] {
  return nodes.map((node) =>
    Boolean(node.selected) === (node.id === selectedId) ? node : { ...node, selected: node.id === selectedId },
  );
}

/** A draft showing `document`, its trigger selected. */
function showing(
  document: WorkflowDocument,
  record: WorkflowRecord | undefined,
  dirty: boolean,
  valid: boolean,
): Draft {
  const canvas = documentToCanvas(document);
  const selectedId = triggerId(canvas.nodes) ?? null;
  return { ...canvas, nodes: withSelection(canvas.nodes, selectedId), selectedId, record, dirty, valid };
}

/** The editor's opening state: the record's draft, or the /bonjour template for a new command. */
export function openDraft(record: WorkflowRecord | undefined, starter: () => WorkflowDocument): Draft {
  return showing(record ? record.draft : starter(), record, record === undefined, false);
}

export function currentDocument(draft: Draft): WorkflowDocument {
  return canvasToDocument(draft);
}

/** Whether the canvas shows exactly `document`. */
function holds(draft: Draft, document: WorkflowDocument): boolean {
  return JSON.stringify(currentDocument(draft)) === JSON.stringify(document);
}

const changed = (draft: Draft, patch: Partial<Draft>): Draft => ({ ...draft, ...patch, dirty: true, valid: false });

function select(nodes: CanvasNode[], selectedId: string | null): Pick<Draft, "nodes" | "selectedId"> {
  return { nodes: withSelection(nodes, selectedId), selectedId };
}

/**
 * The block the inspector shows once the canvas has changed which blocks are selected, by mouse or by
 * keyboard: the block it selected last, else the one shown while it stays selected, else any block still
 * selected, else none.
 */
function selectionAfter(shown: string | null, nodes: CanvasNode[], changes: NodeChange<CanvasNode>[]): string | null {
  const selections = changes.filter((change) => change.type === "select");
  if (selections.length === 0) return shown;
  const chosen = selections.findLast((change) => change.selected);
  if (chosen) return chosen.id;
  if (nodes.some((node) => node.id === shown && node.selected)) return shown;
  return nodes.find((node) => node.selected)?.id ?? null;
}

function addNode(draft: Draft, node: CanvasNode): Draft {
  return changed(draft, select([...draft.nodes, node], node.id));
}

export function draftReducer(draft: Draft, action: DraftAction): Draft {
  switch (action.type) {
    case "nodesChanged": {
      const nodes = withMeasuredHandles(applyNodeChanges(action.changes, draft.nodes), action.changes);
      const removed = action.changes.some((change) => change.type === "remove");
      const moved = action.changes.some((change) => change.type === "position" && change.position !== undefined);
      const lostSelection = draft.selectedId !== null && !nodes.some((node) => node.id === draft.selectedId);
      const next = lostSelection
        ? { ...draft, ...select(nodes, triggerId(nodes) ?? null) }
        : { ...draft, nodes, selectedId: selectionAfter(draft.selectedId, nodes, action.changes) };
      return removed || moved ? changed(next, {}) : next;
    }
    case "edgesChanged": {
      const edges = applyEdgeChanges(action.changes, draft.edges);
      const removed = action.changes.some((change) => change.type === "remove");
      return removed ? changed(draft, { edges }) : { ...draft, edges };
    }
    case "connected": {
      if (isRefusedConnection(action.connection, draft.nodes, draft.edges)) return draft;
      const edges = connect(draft.edges, action.connection, action.id);
      return edges === draft.edges ? draft : changed(draft, { edges });
    }
    case "added":
      return addNode(draft, {
        id: action.id,
        position: action.position,
        type: NODE_TYPE,
        data: { kind: action.kind, form: newBlockData(action.kind) as BlockData },
      });
    case "inserted":
      return addNode(draft, {
        id: action.id,
        position: libraryDropPoint(draft.nodes.length),
        type: NODE_TYPE,
        data: {
          kind: "composition",
          form: {
            name: action.model.name,
            revision: action.model.revision,
            document: action.model.document,
            inputs: [],
            outputs: [],
          },
        },
      });
    case "updated":
      return changed(draft, updateBlock(draft, action.nodeId, action.patch));
    case "removed": {
      if (action.nodeId === triggerId(draft.nodes)) return draft;
      const canvas = removeBlock(draft, action.nodeId);
      return changed(draft, { ...canvas, ...select(canvas.nodes, triggerId(canvas.nodes) ?? null) });
    }
    case "selected":
      return draft.selectedId === action.nodeId ? draft : { ...draft, ...select(draft.nodes, action.nodeId) };
    case "renamed":
      return changed(draft, { name: action.name });
    case "described":
      return changed(draft, { description: action.description });
    case "imported":
      return { ...showing(action.document, draft.record, true, false) };
    case "validated":
      return { ...draft, valid: true };
    case "saved":
      // A change made while the save was on its way is not in the saved version: it stays unsaved.
      return holds(draft, action.document)
        ? { ...draft, record: action.record, dirty: false, valid: true }
        : { ...draft, record: action.record };
    case "published":
      return { ...draft, record: action.record };
    case "restored":
      return showing(action.record.draft, action.record, false, true);
  }
}
