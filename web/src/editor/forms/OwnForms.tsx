import {
  EMBED_DESCRIPTION_MAX_LENGTH,
  EMBED_TITLE_MAX_LENGTH,
  MESSAGE_MAX_LENGTH,
  type BlockData,
} from "@vorlane/model";
import { translate } from "../../i18n/language";
import { ChannelPicker, Field, RolePicker, SelectField, type FormProps } from "./controls";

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
        {translate(
          "Variables : {username}, {user}, {server}, {count}. Paramètres : {option:nom}. Mentions silencieuses.",
        )}
      </div>
    </>
  );
}

export function EmbedForm({ data, update }: FormProps<BlockData<"embed">>) {
  return (
    <>
      <Field label={translate("Titre")}>
        <input
          maxLength={EMBED_TITLE_MAX_LENGTH}
          value={data.title}
          onChange={(event) => update({ title: event.target.value })}
        />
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
        <div className="field">
          <span>{translate("Valeur")}</span>
          <ChannelPicker
            label={translate("Valeur")}
            value={data.value}
            guild={guild}
            onChange={(value) => update({ value })}
          />
        </div>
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
