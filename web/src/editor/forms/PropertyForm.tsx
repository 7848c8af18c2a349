import type { BlockData, GenericBlockKind, GuildData } from "@vorlane/model";
import type { BlockNodeData } from "../graph";
import { BlockForm } from "./BlockForm";
import { ConditionForm, EmbedForm, MessageForm, RoleForm } from "./OwnForms";
import { TriggerForm } from "./TriggerForm";

type PropertyFormProps = BlockNodeData & {
  update: (patch: Record<string, unknown>) => void;
  guild: GuildData | undefined;
};

/** The form of the selected block: one of the six own forms, else the generic one. */
export function PropertyForm({ kind, form, update, guild }: PropertyFormProps) {
  switch (kind) {
    case "slash":
      return <TriggerForm data={form as BlockData<"slash">} update={update} guild={guild} />;
    case "message":
      return <MessageForm data={form as BlockData<"message">} update={update} guild={guild} />;
    case "embed":
      return <EmbedForm data={form as BlockData<"embed">} update={update} guild={guild} />;
    case "condition":
      return <ConditionForm data={form as BlockData<"condition">} update={update} guild={guild} />;
    case "addRole":
    case "removeRole":
      return <RoleForm data={form as BlockData<"addRole">} update={update} guild={guild} />;
    default:
      return (
        <BlockForm
          kind={kind as GenericBlockKind}
          data={form as Record<string, unknown>}
          update={update}
          guild={guild}
        />
      );
  }
}
