import { memo } from "react";
import { Trash2 } from "lucide-react";
import { DESCRIPTION_MAX_LENGTH, type GuildData } from "@vorlane/model";
import { translate } from "../i18n/language";
import { PropertyForm } from "./forms/PropertyForm";
import type { CanvasNode } from "./graph";
import { BLOCK_PALETTE } from "./palette";

type InspectorProps = {
  name: string;
  description: string;
  block: CanvasNode | undefined;
  guild: GuildData | undefined;
  onName: (name: string) => void;
  onDescription: (description: string) => void;
  onUpdate: (nodeId: string, patch: Record<string, unknown>) => void;
  onRemove: (nodeId: string) => void;
};

/** The command's name and description, then the selected block's properties. */
export const Inspector = memo(function Inspector(props: InspectorProps) {
  const { block } = props;
  const look = block ? BLOCK_PALETTE[block.data.kind] : undefined;
  return (
    <aside className="block-inspector">
      <div className="eyebrow">{translate("PROPRIÉTÉS")}</div>
      <label className="field">
        <span>{translate("Nom slash")}</span>
        <input maxLength={32} value={props.name} onChange={(event) => props.onName(event.target.value)} />
      </label>
      <label className="field">
        <span>{translate("Description Discord")}</span>
        <input
          maxLength={DESCRIPTION_MAX_LENGTH}
          value={props.description}
          onChange={(event) => props.onDescription(event.target.value)}
        />
      </label>
      <div className="divider" />
      {block && look ? (
        <>
          <h3 style={{ color: look.color }}>{translate(look.label)}</h3>
          <PropertyForm
            key={block.id}
            kind={block.data.kind}
            form={block.data.form}
            guild={props.guild}
            update={(patch) => props.onUpdate(block.id, patch)}
          />
          {block.data.kind !== "slash" && (
            <button type="button" className="danger-quiet" onClick={() => props.onRemove(block.id)}>
              <Trash2 size={14} />
              {translate("Retirer ce bloc")}
            </button>
          )}
        </>
      ) : (
        <p className="fine-print">{translate("Sélectionnez un bloc dans le canevas.")}</p>
      )}
    </aside>
  );
});
