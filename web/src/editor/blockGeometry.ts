import { Position, type NodeHandle } from "@xyflow/react";
import { choicesOf, YES_NO_KINDS, type WorkflowNode } from "@vorlane/model";

// Where a block's outputs sit and how large it is drawn (editor.css sets the width, the border and the
// handles' size). The block draws its outputs from these figures, and the canvas places a block that is
// out of view, without drawing it, from the same figures.

export const BLOCK_WIDTH = 235;
const BLOCK_HEIGHT = 64;
const BORDER = 1;
const HANDLE_SIZE = 8;
/** A handle's box straddles the block's edge: 3 px out on the left, 5 px out on the right. */
const HANDLE_LEFT = -3;
const HANDLE_RIGHT = BLOCK_WIDTH - 5;

/** The heights, as shares of the block, of the Yes and No outputs. */
export const YES_TOP = 0.3;
export const NO_TOP = 0.75;

/** The top of a choice's output, and of its label, in pixels from the block's top. */
export const choiceTop = (index: number): number => 55 + 24 * index;
export const choiceLabelTop = (index: number): number => 49 + 24 * index;
/** A block with a choice list grows with it. */
export const choiceBlockHeight = (count: number): number => 70 + 24 * count;

export type BlockGeometry = { width: number; height: number; handles: NodeHandle[] };

function handle(type: "source" | "target", id: string | null, centreY: number): NodeHandle {
  const left = type === "target";
  return {
    type,
    id,
    position: left ? Position.Left : Position.Right,
    x: left ? HANDLE_LEFT : HANDLE_RIGHT,
    y: centreY - HANDLE_SIZE / 2,
    width: HANDLE_SIZE,
    height: HANDLE_SIZE,
  };
}

function outputHandles(node: WorkflowNode, height: number): NodeHandle[] {
  const inner = height - 2 * BORDER;
  if (YES_NO_KINDS.has(node.kind)) {
    return [handle("source", "true", BORDER + YES_TOP * inner), handle("source", "false", BORDER + NO_TOP * inner)];
  }
  const choices = choicesOf(node);
  if (choices)
    return choices.map((choice, index) => handle("source", `choice:${choice.value}`, BORDER + choiceTop(index)));
  if (node.kind === "stop") return [];
  return [handle("source", "next", height / 2)];
}

/** The size and handles of a block as the canvas draws it. */
export function blockGeometry(node: WorkflowNode): BlockGeometry {
  const choices = choicesOf(node);
  const height = choices ? Math.max(BLOCK_HEIGHT, choiceBlockHeight(choices.length)) : BLOCK_HEIGHT;
  const input = node.kind === "slash" ? [] : [handle("target", null, height / 2)];
  return { width: BLOCK_WIDTH, height, handles: [...input, ...outputHandles(node, height)] };
}
