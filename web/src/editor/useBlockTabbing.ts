import { useCallback, useMemo, useRef, type FocusEvent, type KeyboardEvent } from "react";
import { useStoreApi } from "@xyflow/react";
import type { CanvasEdge, CanvasNode } from "./graph";
import { useCanvasView } from "./useCanvasView";

/** How many frames a block brought into view may take to be drawn before its focus is given up. */
const FRAMES_TO_DRAW = 60;

const BLOCK_SELECTOR = ".react-flow__node";

function blockElement(canvas: HTMLElement, id: string): HTMLElement | null {
  return canvas.querySelector<HTMLElement>(`${BLOCK_SELECTOR}[data-id="${CSS.escape(id)}"]`);
}

/** The block whose own element `target` is, if it is one. */
function blockIdOf(target: EventTarget): string | null {
  return target instanceof HTMLElement && target.matches(BLOCK_SELECTOR) ? (target.dataset.id ?? null) : null;
}

/**
 * Keyboard focus over every block of the command, drawn or not: the canvas draws only the blocks in
 * view, so Tab and Shift+Tab on a block go to the next or previous block of the command themselves,
 * bringing the view to it first. A block that takes the keyboard focus in any other way is brought into
 * view too. Past the first or the last block, the focus leaves the canvas as usual.
 */
export function useBlockTabbing(nodes: CanvasNode[]) {
  const store = useStoreApi<CanvasNode, CanvasEdge>();
  const view = useCanvasView();
  const order = useMemo(() => new Map(nodes.map((node, index) => [node.id, index])), [nodes]);
  // The block the focus is on its way to, while the canvas holds the focus for it.
  const pending = useRef<string | null>(null);

  const revealBlock = useCallback(
    (id: string) => {
      const block = store.getState().nodeLookup.get(id);
      if (!block) return;
      const { width, height } = block.measured;
      view.reveal(block.internals.positionAbsolute, width && height ? { width, height } : undefined);
    },
    [store, view],
  );

  const focusWhenDrawn = useCallback((canvas: HTMLElement, id: string, frames: number) => {
    requestAnimationFrame(() => {
      if (pending.current !== id) return;
      // The user went elsewhere meanwhile: the focus stays where they put it.
      if (document.activeElement !== canvas) return void (pending.current = null);
      const element = blockElement(canvas, id);
      if (element || frames === 0) pending.current = null;
      if (element) element.focus({ preventScroll: true });
      else if (frames > 0) focusWhenDrawn(canvas, id, frames - 1);
    });
  }, []);

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLElement>) => {
      if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
      const from = event.target === event.currentTarget ? pending.current : blockIdOf(event.target);
      const index = from === null ? undefined : order.get(from);
      if (index === undefined) return;
      const next = nodes[index + (event.shiftKey ? -1 : 1)];
      if (!next) return;
      event.preventDefault();
      revealBlock(next.id);
      const canvas = event.currentTarget;
      const element = blockElement(canvas, next.id);
      if (element) {
        pending.current = null;
        element.focus({ preventScroll: true });
        return;
      }
      // The block is drawn once the view has come to it; meanwhile the canvas keeps the focus and the
      // keys, so that a block left behind and no longer drawn does not drop it.
      pending.current = next.id;
      canvas.focus({ preventScroll: true });
      focusWhenDrawn(canvas, next.id, FRAMES_TO_DRAW);
    },
    [nodes, order, revealBlock, focusWhenDrawn],
  );

  const onFocus = useCallback(
    (event: FocusEvent<HTMLElement>) => {
      const id = blockIdOf(event.target);
      if (id !== null && event.target.matches(":focus-visible")) revealBlock(id);
    },
    [revealBlock],
  );

  return { onKeyDown, onFocus };
}
