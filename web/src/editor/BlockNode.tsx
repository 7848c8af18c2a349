import { memo, useEffect, useRef, type CSSProperties } from "react";
import { Handle, Position, useUpdateNodeInternals, type NodeProps } from "@xyflow/react";
import { choicesOf, YES_NO_KINDS, type WorkflowNode } from "@vorlane/model";
import { translate } from "../i18n/language";
import { choiceBlockHeight, choiceLabelTop, choiceTop, NO_TOP, YES_TOP } from "./blockGeometry";
import type { CanvasNode } from "./graph";
import { BLOCK_PALETTE } from "./palette";

function subtitleOf(node: WorkflowNode): string {
  if (node.kind === "message") return node.data.text.slice(0, 38);
  if (node.kind === "condition") return "Deux chemins possibles";
  if (node.kind === "slash") return "Commande Discord personnalisée";
  return "Action sécurisée";
}

/** The outputs drawn on the right of a block. */
function Outputs({ node }: { node: WorkflowNode }) {
  if (YES_NO_KINDS.has(node.kind)) {
    return (
      <>
        <Handle
          type="source"
          position={Position.Right}
          id="true"
          style={{ top: `${YES_TOP * 100}%`, background: "#43d9a3" }}
        />
        <span className="branch-label yes">{translate("Oui")}</span>
        <Handle
          type="source"
          position={Position.Right}
          id="false"
          style={{ top: `${NO_TOP * 100}%`, background: "#ff859a" }}
        />
        <span className="branch-label no">{translate("Non")}</span>
      </>
    );
  }
  const choices = choicesOf(node);
  if (choices) {
    return (
      <>
        {choices.map((choice, index) => (
          <span key={`${index}-${choice.value}`}>
            <Handle
              type="source"
              position={Position.Right}
              id={`choice:${choice.value}`}
              title={choice.label}
              style={{ top: choiceTop(index) }}
            />
            <span className="menu-output-label" style={{ top: choiceLabelTop(index) }}>
              {choice.label} · {choice.value}
            </span>
          </span>
        ))}
      </>
    );
  }
  if (node.kind === "stop") return null;
  return <Handle type="source" position={Position.Right} id="next" />;
}

/**
 * Asks the canvas to measure a block's handles again once its data change after it was drawn. A new
 * block is measured by the canvas itself, with all the blocks drawn in the same frame: asking on mount
 * too would measure every block of a large command once more, one full canvas update per block.
 */
function useRemeasureOnChange(id: string, data: CanvasNode["data"]): void {
  const updateNodeInternals = useUpdateNodeInternals();
  const drawn = useRef<CanvasNode["data"] | null>(null);
  useEffect(() => {
    if (drawn.current !== null && drawn.current !== data) updateNodeInternals(id);
    drawn.current = data;
  }, [id, data, updateNodeInternals]);
}

/** One block on the canvas: its input, icon, label, summary and outputs. */
export const BlockNode = memo(function BlockNode({ id, data, selected }: NodeProps<CanvasNode>) {
  useRemeasureOnChange(id, data);

  const node = { id, kind: data.kind, data: data.form } as WorkflowNode;
  const look = BLOCK_PALETTE[data.kind];
  const Icon = look.icon;
  const choices = choicesOf(node);
  const style = {
    "--block-color": look.color,
    ...(choices ? { minHeight: choiceBlockHeight(choices.length), alignItems: "flex-start" } : {}),
  } as CSSProperties;

  return (
    <div className={selected ? "flow-block selected" : "flow-block"} style={style} data-kind={data.kind}>
      {data.kind !== "slash" && <Handle type="target" position={Position.Left} />}
      <div className="block-symbol">
        <Icon size={17} />
      </div>
      <div>
        <strong>{translate(look.label)}</strong>
        <small>{subtitleOf(node)}</small>
      </div>
      <Outputs node={node} />
    </div>
  );
});
