import { memo, useMemo } from "react";
import { ownValue, type TracePhase, type WorkflowDocument, type WorkflowNode } from "@vorlane/model";

const NODE_WIDTH = 190;
const NODE_HEIGHT = 60;

export type PreviewGraphProps = {
  flow: WorkflowDocument;
  states: Readonly<Record<string, TracePhase>>;
  active: string | null;
};

function fillOf(phase: TracePhase | undefined): string {
  if (phase === "error") return "#5e2338";
  if (phase === "exit") return "#123c34";
  return "#21172f";
}

function outlineOf(phase: TracePhase | undefined, active: boolean): { stroke: string; width: number } {
  if (active) return { stroke: "#ceabff", width: 4 };
  return { stroke: phase === "error" ? "#ff5d7a" : "#6b458b", width: 2 };
}

const GraphNode = memo(function GraphNode(props: { node: WorkflowNode; phase?: TracePhase; active: boolean }) {
  const { node, phase, active } = props;
  const { x, y } = node.position;
  const outline = outlineOf(phase, active);
  return (
    <g data-node-id={node.id} data-phase={phase ?? "pending"}>
      <title>{`${node.id} · ${node.kind} · ${phase ?? "en attente"}`}</title>
      <rect
        x={x}
        y={y}
        width={NODE_WIDTH}
        height={NODE_HEIGHT}
        rx={10}
        fill={fillOf(phase)}
        stroke={outline.stroke}
        strokeWidth={outline.width}
      />
      <text x={x + 12} y={y + 24} fill="#f5f1fa" fontSize={13}>
        {node.kind}
      </text>
      <text x={x + 12} y={y + 44} fill="#bba7d2" fontSize={10}>
        {node.id.slice(0, 24)}
      </text>
    </g>
  );
});

/** The edges of a document as curves from each source's right side to its target's left side. */
function edgePaths(flow: WorkflowDocument): { id: string; d: string }[] {
  const byId = new Map(flow.nodes.map((node) => [node.id, node.position]));
  return flow.edges.flatMap((edge) => {
    const source = byId.get(edge.source);
    const target = byId.get(edge.target);
    if (!source || !target) return [];
    const sy = source.y + 30;
    const ty = target.y + 30;
    const d = `M ${source.x + 190} ${sy} C ${source.x + 250} ${sy}, ${target.x - 60} ${ty}, ${target.x} ${ty}`;
    return [{ id: edge.id, d }];
  });
}

function viewBoxOf(flow: WorkflowDocument): string {
  const xs = flow.nodes.map((node) => node.position.x);
  const ys = flow.nodes.map((node) => node.position.y);
  const left = Math.min(...xs) - 30;
  const top = Math.min(...ys) - 30;
  return `${left} ${top} ${Math.max(...xs) + 230 - left} ${Math.max(...ys) + 100 - top}`;
}

/** The path of a run drawn over the blocks of the document being walked. */
export function PreviewGraph({ flow, states, active }: PreviewGraphProps) {
  const edges = useMemo(() => edgePaths(flow), [flow]);
  const viewBox = useMemo(() => viewBoxOf(flow), [flow]);
  return (
    <svg className="debug-graph" viewBox={viewBox} role="img" aria-label="Parcours visuel des blocs">
      {edges.map((edge) => (
        <path key={edge.id} d={edge.d} fill="none" stroke="#65437b" strokeWidth={2} />
      ))}
      {flow.nodes.map((node) => (
        <GraphNode key={node.id} node={node} phase={ownValue(states, node.id)} active={node.id === active} />
      ))}
    </svg>
  );
}
