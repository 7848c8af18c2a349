import type { ReactNode } from "react";
import type { GuildData } from "@vorlane/model";
import { DropdownSelect } from "../../components/DropdownSelect";
import { ChannelSelect } from "../../components/ResourceSelects";
import { translate } from "../../i18n/language";

/** What every property form receives: the block's data, the update function and the server's data. */
export type FormProps<D> = {
  data: D;
  update: (patch: Partial<D>) => void;
  guild: GuildData | undefined;
};

/** A labelled text input, text area or number input. */
export function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="field">
      <span>{label}</span>
      {children}
    </label>
  );
}

/** A labelled selection; the label also names the selection. */
export function SelectField(props: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  children: ReactNode;
  ariaLabel?: string;
}) {
  return (
    <div className="field">
      <span>{props.label}</span>
      <DropdownSelect
        aria-label={props.ariaLabel ?? props.label}
        value={props.value}
        onChange={(event) => props.onChange(event.target.value)}
      >
        {props.children}
      </DropdownSelect>
    </div>
  );
}

export function CheckboxLine(props: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="checkbox-line">
      <input type="checkbox" checked={props.checked} onChange={(event) => props.onChange(event.target.checked)} />
      {props.label}
    </label>
  );
}

/** A role picker: "Sélectionnez un rôle" then the server's roles; unassignable ones refused when asked. */
export function RolePicker(props: {
  label: string;
  value: string;
  guild: GuildData | undefined;
  assignableOnly: boolean;
  onChange: (value: string) => void;
}) {
  return (
    <SelectField label={props.label} value={props.value} onChange={props.onChange}>
      <option value="">{translate("Sélectionnez un rôle")}</option>
      {(props.guild?.roles ?? []).map((role) => (
        <option key={role.id} value={role.id} disabled={props.assignableOnly && !role.assignable}>
          {role.name}
        </option>
      ))}
    </SelectField>
  );
}

/** A channel selection: "Choisir un salon", then the server's channels as "#name". */
export function ChannelPicker(props: {
  label: string;
  value: string;
  guild: GuildData | undefined;
  onChange: (value: string) => void;
}) {
  return (
    <ChannelSelect
      label={props.label}
      placeholder={translate("Choisir un salon")}
      channels={props.guild?.channels}
      value={props.value}
      onChange={props.onChange}
    />
  );
}

/** Replaces item `index` of `list` with `item`. */
export function replaceAt<T>(list: readonly T[], index: number, item: T): T[] {
  return list.map((current, position) => (position === index ? item : current));
}

export function removeAt<T>(list: readonly T[], index: number): T[] {
  return list.filter((_, position) => position !== index);
}
