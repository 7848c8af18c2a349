import { Plus } from "lucide-react";
import { DESCRIPTION_MAX_LENGTH, MAX_SLASH_OPTIONS, type BlockData, type SlashOption } from "@vorlane/model";
import { NumberInput } from "../../components/NumberInput";
import { ResourceChecklist } from "../../components/ResourceChecklist";
import { translate } from "../../i18n/language";
import { CardList } from "./CardList";
import { CheckboxLine, Field, SelectField, replaceAt, type FormProps } from "./controls";
import { newSlashOption, requiredFirst } from "./generated";

const PERMISSIONS: [string, string][] = [
  ["0", "Aucune permission supplémentaire"],
  ["32", "Gérer le serveur"],
  ["8192", "Gérer les messages"],
  ["268435456", "Gérer les rôles"],
  ["1099511627776", "Exclure temporairement des membres"],
];

/** The controls of the trigger's option number `number`. */
function SlashOptionFields(props: {
  option: SlashOption;
  number: number;
  onChange: (option: SlashOption) => void;
  onRequired: (required: boolean) => void;
}) {
  const { option, number } = props;
  const nameLabel = `Nom de l’option ${number}`;
  const descriptionLabel = `Description de l’option ${number}`;
  return (
    <>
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
    </>
  );
}

/** The trigger: reply mode, cooldown, options, who may run it and where. */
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
        <NumberInput min={0} max={3600} value={data.cooldown} onChange={(cooldown) => update({ cooldown })} />
      </Field>
      <div className="slash-options">
        <h4>{translate("Paramètres de la commande")}</h4>
        <p className="fine-print">
          {translate("Texte, nombre entier ou oui/non. Utilisez")} {"{option:nom}"}{" "}
          {translate("dans un message ou un embed. Les options obligatoires sont placées en premier.")}
        </p>
        <CardList
          list={options}
          onChange={(list) => update({ options: list })}
          card={(option, set, index) => (
            <SlashOptionFields
              option={option}
              number={index + 1}
              onChange={set}
              onRequired={(required) =>
                update({ options: requiredFirst(replaceAt(options, index, { ...option, required })) })
              }
            />
          )}
          removeLabel={translate("Retirer cette option")}
          addLabel={
            <>
              <Plus size={14} />
              {translate("Ajouter une option")}
            </>
          }
          newItem={() => newSlashOption(options)}
          max={MAX_SLASH_OPTIONS}
        />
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
