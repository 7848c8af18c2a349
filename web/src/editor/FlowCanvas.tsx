import { memo, useCallback, useEffect, useRef, type DragEvent, type KeyboardEvent } from "react";
import {
  Background,
  BackgroundVariant,
  Controls,
  ReactFlow,
  useNodesInitialized,
  useReactFlow,
  useStoreApi,
  type Connection,
  type Edge,
  type EdgeChange,
  type NodeChange,
} from "@xyflow/react";
import { translate } from "../i18n/language";
import { BlockNode } from "./BlockNode";
import { DIALOG_SELECTOR } from "../components/dialogLayer";
import { isRefusedConnection, type CanvasEdge, type CanvasNode } from "./graph";
import { BLOCK_DRAG_TYPE, isPaletteKind, type PaletteKind } from "./palette";
import { useBlockTabbing } from "./useBlockTabbing";
import { useCanvasView } from "./useCanvasView";

const NODE_TYPES = { vorlane: BlockNode };
const REMOVAL_KEYS = new Set(["Backspace", "Delete"]);
/** The keys that remove, move or select blocks and connections. */
const EDITING_KEYS = new Set([...REMOVAL_KEYS, "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Enter", " "]);
const ARIA_LABELS = {
  "controls.fitView.ariaLabel": "Centrer le workflow",
  "controls.zoomIn.ariaLabel": "Zoom avant",
  "controls.zoomOut.ariaLabel": "Zoom arrière",
};

type FlowCanvasProps = {
  nodes: CanvasNode[];
  edges: CanvasEdge[];
  busy: boolean;
  /** Whether Backspace and Delete may remove the selection: not while busy. */
  removalKeys: boolean;
  /** Changed to fit the view again, once the blocks then shown are measured. */
  fitRequest: number;
  onNodesChange: (changes: NodeChange<CanvasNode>[]) => void;
  onEdgesChange: (changes: EdgeChange<CanvasEdge>[]) => void;
  onConnect: (connection: Connection) => void;
  onSelect: (nodeId: string) => void;
  onDropBlock: (kind: PaletteKind, position: { x: number; y: number }) => void;
};

/**
 * The parts of the canvas that keep the removal keys when they have the focus: its blocks, its connections
 * and the frame drawn around blocks selected together.
 */
const CANVAS_ITEM_SELECTOR = ".react-flow__node, .react-flow__edge, .react-flow__nodesselection-rect";

/** Whether a key went to the canvas itself or to one of its blocks or connections, not to its controls. */
function isForCanvas(event: KeyboardEvent<HTMLElement>): boolean {
  const { target } = event;
  return target === event.currentTarget || (target instanceof Element && target.matches(CANVAS_ITEM_SELECTOR));
}

/** Whether any dialog is open over the page: the editor's, a page's or the program's own. */
function isDialogOpen(): boolean {
  return document.querySelector(DIALOG_SELECTOR) !== null;
}

/** The node-graph canvas with its caption; accepts blocks dragged from the palette. */
export const FlowCanvas = memo(function FlowCanvas(props: FlowCanvasProps) {
  const { screenToFlowPosition, deleteElements } = useReactFlow();
  const view = useCanvasView();
  const { nodes, edges, removalKeys, fitRequest, onDropBlock } = props;

  // Fit the view at opening and on each later request (a restored version), once every block of the
  // document shown has been measured; the store knows of new, unmeasured blocks before this render does.
  const measured = useNodesInitialized();
  const store = useStoreApi();
  const fitted = useRef<number | null>(null);
  useEffect(() => {
    if (!measured || fitted.current === fitRequest || !store.getState().nodesInitialized) return;
    fitted.current = fitRequest;
    void view.fit();
  }, [measured, fitRequest, store, view]);

  const { onKeyDown: onTabKey, onFocus: onBlockFocus } = useBlockTabbing(nodes);

  // Behind a dialog, whichever part of the interface opened it, the canvas's editing keys do nothing:
  // they reach neither the blocks nor the removal below.
  const onKeyDownCapture = useCallback((event: KeyboardEvent<HTMLElement>) => {
    if (!EDITING_KEYS.has(event.key) || !isDialogOpen()) return;
    event.preventDefault();
    event.stopPropagation();
  }, []);

  // The removal keys act only on a canvas that has the focus, itself or through one of its blocks.
  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLElement>) => {
      onTabKey(event);
      if (!removalKeys || !REMOVAL_KEYS.has(event.key) || !isForCanvas(event)) return;
      event.preventDefault();
      void deleteElements({
        nodes: nodes.filter((node) => node.selected),
        edges: edges.filter((edge) => edge.selected),
      });
    },
    [onTabKey, removalKeys, nodes, edges, deleteElements],
  );

  // A click with the multi-selection key adds the block to the selection or takes it out, and the
  // selection so changed drives the inspector by itself; any other click shows the block clicked.
  const { onSelect } = props;
  const onNodeClick = useCallback(
    (_: unknown, node: CanvasNode) => {
      if (!store.getState().multiSelectionActive) onSelect(node.id);
    },
    [store, onSelect],
  );

  const isValidConnection = useCallback(
    (link: Connection | Edge) => !isRefusedConnection(link, nodes, edges),
    [nodes, edges],
  );
  const onDragOver = useCallback((event: DragEvent) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
  }, []);
  const onDrop = useCallback(
    (event: DragEvent) => {
      event.preventDefault();
      const kind = event.dataTransfer.getData(BLOCK_DRAG_TYPE);
      if (!isPaletteKind(kind)) return;
      onDropBlock(kind, screenToFlowPosition({ x: event.clientX, y: event.clientY }));
    },
    [onDropBlock, screenToFlowPosition],
  );

  return (
    <div
      className="flow-surface"
      tabIndex={-1}
      onKeyDownCapture={onKeyDownCapture}
      onKeyDown={onKeyDown}
      onFocus={onBlockFocus}
      onDragOver={onDragOver}
      onDrop={onDrop}
    >
      <ReactFlow
        nodes={nodes}
        edges={edges}
        nodeTypes={NODE_TYPES}
        onNodesChange={props.onNodesChange}
        onEdgesChange={props.onEdgesChange}
        onConnect={props.onConnect}
        isValidConnection={isValidConnection}
        onNodeClick={onNodeClick}
        nodesDraggable={!props.busy}
        nodesConnectable={!props.busy}
        deleteKeyCode={null}
        onlyRenderVisibleElements
        autoPanOnNodeFocus={false}
        minZoom={0.25}
        maxZoom={1.6}
        colorMode="dark"
        ariaLabelConfig={ARIA_LABELS}
      >
        <Background variant={BackgroundVariant.Dots} color="#56416b" gap={23} size={1} />
        {/* Its own fit is queued; the view's fit, asked right after, replaces it. */}
        <Controls showInteractive={false} onFitView={() => void view.fit()} />
      </ReactFlow>
      <span className="canvas-caption">
        {translate("Reliez les poignées entre les blocs · Suppr pour retirer une connexion")}
      </span>
    </div>
  );
});
