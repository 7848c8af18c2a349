import { useMemo } from "react";
import { useReactFlow, useStoreApi } from "@xyflow/react";
import type { Position } from "@vorlane/model";
import type { CanvasEdge, CanvasNode } from "./graph";
import { isInView, paddingToVisible } from "./visibleArea";

/** The size of a new block before the canvas has measured it (its width and least height). */
const NEW_BLOCK = { width: 235, height: 70 };
/** The canvas component's own padding, used when too little of the canvas is on screen. */
const WHOLE_CANVAS_PADDING = 0.1;

/**
 * Moves the canvas's view to what the user must see. The canvas may be taller than the window shows
 * (the palette and the inspector stretch it), so the graph is placed in the part of it that is on screen.
 */
export function useCanvasView() {
  const flow = useReactFlow<CanvasNode, CanvasEdge>();
  const store = useStoreApi<CanvasNode, CanvasEdge>();
  return useMemo(() => {
    const padding = () => {
      const canvas = store.getState().domNode;
      return (canvas && paddingToVisible(canvas)) ?? WHOLE_CANVAS_PADDING;
    };
    return {
      /** Fits the whole graph into the visible part of the canvas, once its blocks are measured. */
      fit: () => void flow.fitView({ padding: padding() }),
      /** Brings a block just added at `position` into view, at the same zoom, when it is not in view. */
      reveal: (id: string, position: Position) => {
        const canvas = store.getState().domNode;
        if (!canvas) return;
        const { x, y, zoom } = flow.getViewport();
        const origin = canvas.getBoundingClientRect();
        const left = origin.left + x + position.x * zoom;
        const top = origin.top + y + position.y * zoom;
        const block = { left, top, right: left + NEW_BLOCK.width * zoom, bottom: top + NEW_BLOCK.height * zoom };
        if (isInView(canvas, block)) return;
        void flow.fitView({ nodes: [{ id }], minZoom: zoom, maxZoom: zoom, padding: padding() });
      },
    };
  }, [flow, store]);
}
