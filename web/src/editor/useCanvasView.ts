import { useMemo } from "react";
import { getViewportForBounds, useReactFlow, useStoreApi, type Rect } from "@xyflow/react";
import type { Position } from "@vorlane/model";
import type { CanvasEdge, CanvasNode } from "./graph";
import { isInView, visibleFrame } from "./visibleArea";

type Size = { width: number; height: number };

/** The size of a new block before the canvas has measured it (its width and least height). */
const NEW_BLOCK: Size = { width: 235, height: 70 };
/** Room around what is placed, as a share of the visible part (the canvas component's own fit padding). */
const PADDING = 0.1;

/**
 * Moves the canvas's view to what the user must see. The canvas may be taller than the window shows
 * (the palette and the inspector stretch it), so things are centred in the part of it that is on screen.
 */
export function useCanvasView() {
  const flow = useReactFlow<CanvasNode, CanvasEdge>();
  const store = useStoreApi<CanvasNode, CanvasEdge>();
  return useMemo(() => {
    /** Centres `bounds` in the visible part of the canvas, zoomed within `zoom` (the canvas's range). */
    const centre = (bounds: Rect, zoom?: number) => {
      const { domNode, minZoom, maxZoom } = store.getState();
      if (!domNode) return;
      const frame = visibleFrame(domNode);
      const view = getViewportForBounds(bounds, frame.width, frame.height, zoom ?? minZoom, zoom ?? maxZoom, PADDING);
      void flow.setViewport({ x: view.x + frame.x, y: view.y + frame.y, zoom: view.zoom });
    };
    return {
      /** Fits the whole graph into the visible part of the canvas, once its blocks are measured. */
      fit: async () => {
        // The canvas's own fit waits for the blocks' sizes; the graph is then centred where it shows.
        await flow.fitView();
        centre(flow.getNodesBounds([...store.getState().nodeLookup.keys()]));
      },
      /**
       * Brings a block at `position` into view, at the same zoom, when it is not wholly in view; `size`
       * is its measured size, unknown for a block just added.
       */
      reveal: (position: Position, size: Size = NEW_BLOCK) => {
        const { domNode } = store.getState();
        if (!domNode) return;
        const { x, y, zoom } = flow.getViewport();
        const origin = domNode.getBoundingClientRect();
        const left = origin.left + x + position.x * zoom;
        const top = origin.top + y + position.y * zoom;
        const block = { left, top, right: left + size.width * zoom, bottom: top + size.height * zoom };
        if (!isInView(domNode, block)) centre({ ...position, ...size }, zoom);
      },
    };
  }, [flow, store]);
}
