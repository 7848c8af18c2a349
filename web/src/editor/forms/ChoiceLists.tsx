import type { BlockData } from "@vorlane/model";
import { translate } from "../../i18n/language";
import { CheckboxLine, Field, removeAt, replaceAt } from "./controls";
import { newFormField, newMenuOption } from "./generated";

const MAX_OPTIONS = 25;
const MAX_FORM_FIELDS = 5;

/** The options of a menu, one output each. */
export function MenuOptions({ list, onChange }: { list: { label: string; value: string }[]; onChange: (list: { label: string; value: string }[]) => void }) {
  return (
    <section className="slash-options">
      <h4>{translate("Options et sorties du menu")}</h4>
      {list.map((option, index) => (
        <div className="slash-option" key={index}>
          <Field label={translate("Libellé")}>
            <input
              maxLength={80}
              value={option.label}
              onChange={(event) => onChange(replaceAt(list, index, { ...option, label: event.target.value }))}
            />
          </Field>
          <Field label={translate("Valeur / sortie")}>
            <input
              value={option.value}
              onChange={(event) => onChange(replaceAt(list, index, { ...option, value: event.target.value }))}
            />
          </Field>
          <button type="button" className="text-button" onClick={() => onChange(removeAt(list, index))}>
            {translate("Retirer l’option")}
          </button>
        </div>
      ))}
      <button
        type="button"
        className="secondary"
        disabled={list.length >= MAX_OPTIONS}
        onClick={() => onChange([...list, newMenuOption(Date.now())])}
      >
        {translate("Ajouter une option")}
      </button>
    </section>
  );
}

export type FormField = BlockData<"form">["fields"][number];

/** The fields of a form, one variable each. */
export function FormFields({ list, onChange }: { list: FormField[]; onChange: (list: FormField[]) => void }) {
  return (
    <section className="slash-options">
      <h4>{translate("Champs du formulaire")}</h4>
      {list.map((field, index) => (
        <div className="slash-option" key={index}>
          <Field label="Clé de variable">
            <input value={field.key} onChange={(event) => onChange(replaceAt(list, index, { ...field, key: event.target.value }))} />
          </Field>
          <Field label="Libellé">
            <input
              value={field.label}
              onChange={(event) => onChange(replaceAt(list, index, { ...field, label: event.target.value }))}
            />
          </Field>
          <CheckboxLine
            label="Obligatoire"
            checked={field.required}
            onChange={(required) => onChange(replaceAt(list, index, { ...field, required }))}
          />
          <CheckboxLine
            label="Texte long"
            checked={field.paragraph}
            onChange={(paragraph) => onChange(replaceAt(list, index, { ...field, paragraph }))}
          />
          <button type="button" className="text-button" onClick={() => onChange(removeAt(list, index))}>
            {translate("Retirer le champ")}
          </button>
        </div>
      ))}
      <button
        type="button"
        className="secondary"
        disabled={list.length >= MAX_FORM_FIELDS}
        onClick={() => onChange([...list, newFormField(Date.now())])}
      >
        {translate("Ajouter un champ")}
      </button>
      <div className="info-box">{translate("Discord autorise cinq champs par formulaire.")}</div>
    </section>
  );
}

