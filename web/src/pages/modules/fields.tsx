import type { ReactNode } from "react";
import type { GuildData } from "@vorlane/model";
import { ChannelSelect } from "../../components/ResourceSelects";
import { ResourceChecklist } from "../../components/ResourceChecklist";
import { translate } from "../../i18n/language";

/** A module's panel: its title, its on/off switch, then its fields. */
export function ModulePanel(props: {
  title: string;
  icon: ReactNode;
  enabled: boolean;
  toggle: () => void;
  children: ReactNode;
}) {
  return (
    <section className="panel padded module-panel">
      <div className="module-title">
        <h2>
          {props.icon} {translate(props.title)}
        </h2>
        <button
          type="button"
          role="switch"
          className={props.enabled ? "toggle on" : "toggle"}
          aria-label={`Activer ${props.title}`}
          aria-checked={props.enabled}
          onClick={props.toggle}
        >
          <span />
        </button>
      </div>
      {props.children}
    </section>
  );
}

export function ChannelField(props: {
  guild: GuildData;
  value: string;
  onChange: (id: string) => void;
  label?: string;
}) {
  const label = props.label ?? "Salon Discord";
  return (
    <label className="field">
      {label}
      <ChannelSelect
        label={label}
        placeholder={translate("Sélectionnez un salon")}
        channels={props.guild.channels}
        value={props.value}
        onChange={props.onChange}
      />
    </label>
  );
}

/** Roles the bot cannot give are greyed out (a chosen one can still be unticked). */
export function RoleChecklist(props: {
  guild: GuildData;
  label: string;
  values: string[];
  onChange: (ids: string[]) => void;
}) {
  return (
    <ResourceChecklist
      label={props.label}
      items={props.guild.roles.map((role) => ({ id: role.id, name: role.name, disabled: !role.assignable }))}
      values={props.values}
      onChange={props.onChange}
      allLabel="Aucun rôle"
    />
  );
}

export function CheckboxLine(props: { label: string; checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <label className="checkbox-line">
      <input type="checkbox" checked={props.checked} onChange={(event) => props.onChange(event.target.checked)} />
      {translate(props.label)}
    </label>
  );
}

export function TextField(props: {
  label: string;
  value: string;
  maxLength: number;
  rows?: number;
  help?: string;
  onChange: (text: string) => void;
}) {
  return (
    <label className="field">
      {translate(props.label)}
      {props.rows ? (
        <textarea
          rows={props.rows}
          maxLength={props.maxLength}
          value={props.value}
          onChange={(event) => props.onChange(event.target.value)}
        />
      ) : (
        <input
          type="text"
          maxLength={props.maxLength}
          value={props.value}
          onChange={(event) => props.onChange(event.target.value)}
        />
      )}
      {props.help && <small>{translate(props.help)}</small>}
    </label>
  );
}

export function ColourField(props: { label?: string; value: string; onChange: (colour: string) => void }) {
  return (
    <label className="field">
      {translate(props.label ?? "Couleur")}
      <input type="color" value={props.value} onChange={(event) => props.onChange(event.target.value)} />
    </label>
  );
}
