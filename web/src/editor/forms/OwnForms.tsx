import { Plus } from "lucide-react";
import {
  DESCRIPTION_MAX_LENGTH,
  EMBED_DESCRIPTION_MAX_LENGTH,
  EMBED_TITLE_MAX_LENGTH,
  MAX_SLASH_OPTIONS,
  MESSAGE_MAX_LENGTH,
  type BlockData,
  type SlashOption,
} from "@vorlane/model";
import { ResourceChecklist } from "../../components/ResourceChecklist";
import { translate } from "../../i18n/language";
import { ChannelOptions, CheckboxLine, Field, RolePicker, SelectField, removeAt, replaceAt, type FormProps } from "./controls";
import { newSlashOption, requiredFirst } from "./generated";

const PERMISSIONS: [string, string][] = [
  ["0", "Aucune permission supplémentaire"],
  ["32", "Gérer le serveur"],
  ["8192", "Gérer les messages"],
  ["268435456", "Gérer les rôles"],
  ["1099511627776", "Exclure temporairement des membres"],
];

function SlashOptionCard(props: {
  option: SlashOption;
  number: number;
  onChange: (option: SlashOption) => void;
  onRequired: (required: boolean) => void;
  onRemove: () => void;
}) {
  const { option, number } = props;
  const nameLabel = `Nom de l’option ${number}`;
  const descriptionLabel = `Description de l’option ${number}`;
  return (
    <div className="slash-option">
      <Field label={nameLabel}>
        <input
          aria-label={nameLabel}
          maxLength={32}
          value={option.name}
          onChange={(event) => props.onChange({ ...option, name: event.target.value })}
        />
      </Field>
      <Field label={descriptionLabel}>
        <input
          aria-label={descriptionLabel}
          maxLength={DESCRIPTION_MAX_LENGTH}
          value={option.description}
          onChange={(event) => props.onChange({ ...option, description: event.target.value })}
        />
      </Field>
      <SelectField
        label={translate("Type")}
        ariaLabel={`Type de l’option ${number}`}
        value={option.kind}
        onChange={(kind) => props.onChange({ ...option, kind: kind as SlashOption["kind"] })}
      >
        <option value="string">{translate("Texte · 1 000 caractères maximum")}</option>
        <option value="integer">{translate("Nombre entier · −1 000 000 à 1 000 000")}</option>
        <option value="boolean">{translate("Oui / Non")}</option>
      </SelectField>
      <CheckboxLine label={translate("Obligatoire")} checked={option.required} onChange={props.onRequired} />
      <button type="button" className="text-button" onClick={props.onRemove}>
        {translate("Retirer cette option")}
      </button>
    </div>
  );
}

export function TriggerForm({ data, update, guild }: FormProps<BlockData<"slash">>) {
  const options = data.options ?? [];
  return (
    <>
      <CheckboxLine
        label={translate("Réponse éphémère")}
        checked={data.ephemeral}
        onChange={(ephemeral) => update({ ephemeral })}
      />
      <Field label={translate("Cooldown en secondes")}>
        <input
          type="number"
          min={0}
          max={3600}
          value={data.cooldown}
          onChange={(event) => update({ cooldown: Number(event.target.value) })}
        />
      </Field>
      <div className="slash-options">
        <h4>{translate("Paramètres de la commande")}</h4>
        <p className="fine-print">
          {translate("Texte, nombre entier ou oui/non. Utilisez")} {"{option:nom}"}{" "}
          {translate("dans un message ou un embed. Les options obligatoires sont placées en premier.")}
        </p>
        {options.map((option, index) => (
          <SlashOptionCard
            key={index}
            option={option}
            number={index + 1}
            onChange={(changed) => update({ options: replaceAt(options, index, changed) })}
            onRequired={(required) => update({ options: requiredFirst(replaceAt(options, index, { ...option, required })) })}
            onRemove={() => update({ options: removeAt(options, index) })}
          />
        ))}
        <button
          type="button"
          className="secondary"
          disabled={options.length >= MAX_SLASH_OPTIONS}
          onClick={() => update({ options: [...options, newSlashOption(options)] })}
        >
          <Plus size={14} />
          {translate("Ajouter une option")}
        </button>
      </div>
      <ResourceChecklist
        label={translate("Rôles autorisés")}
        items={(guild?.roles ?? []).map((role) => ({ id: role.id, name: role.name }))}
        values={data.allowedRoles}
        onChange={(allowedRoles) => update({ allowedRoles })}
        allLabel="Tous les rôles"
      />
      <ResourceChecklist
        label={translate("Salons autorisés")}
        items={(guild?.channels ?? []).map((channel) => ({ id: channel.id, name: `#${channel.name}` }))}
        values={data.allowedChannels}
        onChange={(allowedChannels) => update({ allowedChannels })}
        allLabel="Tous les salons"
      />
      <SelectField
        label={translate("Permission Discord requise")}
        value={data.permissions}
        onChange={(permissions) => update({ permissions })}
      >
        {PERMISSIONS.map(([value, label]) => (
          <option key={value} value={value}>
            {translate(label)}
          </option>
        ))}
      </SelectField>
    </>
  );
}

export function MessageForm({ data, update }: FormProps<BlockData<"message">>) {
  return (
    <>
      <Field label={translate("Texte du message")}>
        <textarea
          aria-label={translate("Texte du message")}
          rows={6}
          maxLength={MESSAGE_MAX_LENGTH}
          value={data.text}
          onChange={(event) => update({ text: event.target.value })}
        />
      </Field>
      <div className="info-box">
        {translate("Variables : {username}, {user}, {server}, {count}. Paramètres : {option:nom}. Mentions silencieuses.")}
      </div>
    </>
  );
}

export function EmbedForm({ data, update }: FormProps<BlockData<"embed">>) {
  return (
    <>
      <Field label={translate("Titre")}>
        <input maxLength={EMBED_TITLE_MAX_LENGTH} value={data.title} onChange={(event) => update({ title: event.target.value })} />
      </Field>
      <Field label={translate("Description")}>
        <textarea
          rows={6}
          maxLength={EMBED_DESCRIPTION_MAX_LENGTH}
          value={data.description}
          onChange={(event) => update({ description: event.target.value })}
        />
      </Field>
      <Field label={translate("Couleur")}>
        <input type="color" value={data.color} onChange={(event) => update({ color: event.target.value })} />
      </Field>
    </>
  );
}

export function ConditionForm({ data, update, guild }: FormProps<BlockData<"condition">>) {
  return (
    <>
      <SelectField
        label={translate("Condition")}
        value={data.field}
        onChange={(field) => {
          if (field !== data.field) update({ field: field as BlockData<"condition">["field"], value: "" });
        }}
      >
        <option value="memberHasRole">{translate("Le membre possède un rôle")}</option>
        <option value="channelIs">{translate("La commande est dans un salon")}</option>
      </SelectField>
      {data.field === "memberHasRole" ? (
        <RolePicker
          label={translate("Valeur")}
          value={data.value}
          guild={guild}
          assignableOnly={false}
          onChange={(value) => update({ value })}
        />
      ) : (
        <SelectField label={translate("Valeur")} value={data.value} onChange={(value) => update({ value })}>
          <ChannelOptions guild={guild} />
        </SelectField>
      )}
      <p className="fine-print">{translate("Reliez les deux sorties Oui et Non à leurs actions respectives.")}</p>
    </>
  );
}

export function RoleForm({ data, update, guild }: FormProps<BlockData<"addRole">>) {
  return (
    <>
      <RolePicker
        label={translate("Rôle du membre qui exécute la commande")}
        value={data.roleId}
        guild={guild}
        assignableOnly
        onChange={(roleId) => update({ roleId })}
      />
      <p className="fine-print">
        {translate(
          "Les rôles administratifs et de modération sont refusés. La cible est uniquement le membre exécutant la commande.",
        )}
      </p>
    </>
  );
}
