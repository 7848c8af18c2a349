import { LABEL_MAX_LENGTH, MAX_CHOICES, MAX_FORM_FIELDS, type BlockData } from "@vorlane/model";
import { translate } from "../../i18n/language";
import { CardList } from "./CardList";
import { CheckboxLine, Field } from "./controls";
import { newFormField, newMenuOption } from "./generated";

type MenuOption = BlockData<"menu">["options"][number];
export type FormField = BlockData<"form">["fields"][number];

/** The options of a menu, one output each. */
export function MenuOptions({ list, onChange }: { list: MenuOption[]; onChange: (list: MenuOption[]) => void }) {
  return (
    <section className="slash-options">
      <h4>{translate("Options et sorties du menu")}</h4>
      <CardList
        list={list}
        onChange={onChange}
        card={(option, set) => (
          <>
            <Field label={translate("Libellé")}>
              <input
                maxLength={LABEL_MAX_LENGTH}
                value={option.label}
                onChange={(event) => set({ ...option, label: event.target.value })}
              />
            </Field>
            <Field label={translate("Valeur / sortie")}>
              <input value={option.value} onChange={(event) => set({ ...option, value: event.target.value })} />
            </Field>
          </>
        )}
        removeLabel={translate("Retirer l’option")}
        addLabel={translate("Ajouter une option")}
        newItem={() => newMenuOption(Date.now())}
        max={MAX_CHOICES}
      />
    </section>
  );
}

/** The fields of a form, one variable each. */
export function FormFields({ list, onChange }: { list: FormField[]; onChange: (list: FormField[]) => void }) {
  return (
    <section className="slash-options">
      <h4>{translate("Champs du formulaire")}</h4>
      <CardList
        list={list}
        onChange={onChange}
        card={(field, set) => (
          <>
            <Field label="Clé de variable">
              <input value={field.key} onChange={(event) => set({ ...field, key: event.target.value })} />
            </Field>
            <Field label="Libellé">
              <input value={field.label} onChange={(event) => set({ ...field, label: event.target.value })} />
            </Field>
            <CheckboxLine
              label="Obligatoire"
              checked={field.required}
              onChange={(required) => set({ ...field, required })}
            />
            <CheckboxLine
              label="Texte long"
              checked={field.paragraph}
              onChange={(paragraph) => set({ ...field, paragraph })}
            />
          </>
        )}
        removeLabel={translate("Retirer le champ")}
        addLabel={translate("Ajouter un champ")}
        newItem={() => newFormField(Date.now())}
        max={MAX_FORM_FIELDS}
      />
      <div className="info-box">{translate("Discord autorise cinq champs par formulaire.")}</div>
    </section>
  );
}
