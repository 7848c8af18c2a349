import { LABEL_MAX_LENGTH, MAX_CHOICES, MESSAGE_MAX_LENGTH, type BlockData } from "@vorlane/model";
import { translate } from "../../i18n/language";
import { CardList } from "./CardList";
import { Field, SelectField, type FormProps } from "./controls";
import { newButton } from "./generated";

type ButtonItem = NonNullable<BlockData<"button">["buttons"]>[number];

/** A button block: its message and its list of buttons, written whole at every change. */
export function ButtonForm({ data, update }: FormProps<BlockData<"button">>) {
  const buttons: ButtonItem[] = data.buttons ?? [{ label: data.label, value: "continue", style: "primary" }];
  return (
    <>
      <Field label={translate("Message")}>
        <textarea
          maxLength={MESSAGE_MAX_LENGTH}
          value={data.text}
          onChange={(event) => update({ text: event.target.value })}
        />
      </Field>
      <CardList
        list={buttons}
        onChange={(list) => update({ buttons: list })}
        card={(button, set, index) => (
          <>
            <h4>
              {translate("Bouton")} {index + 1}
            </h4>
            <Field label={translate("Libellé")}>
              <input
                maxLength={LABEL_MAX_LENGTH}
                value={button.label}
                onChange={(event) => set({ ...button, label: event.target.value })}
              />
            </Field>
            <Field label={translate("Valeur de sortie")}>
              <input value={button.value} onChange={(event) => set({ ...button, value: event.target.value })} />
            </Field>
            <SelectField
              label={translate("Couleur")}
              value={button.style}
              onChange={(style) => set({ ...button, style: style as ButtonItem["style"] })}
            >
              <option value="primary">{translate("Violet")}</option>
              <option value="secondary">{translate("Gris")}</option>
              <option value="success">{translate("Vert")}</option>
              <option value="danger">{translate("Rouge")}</option>
            </SelectField>
          </>
        )}
        removeLabel={translate("Retirer ce bouton")}
        addLabel={translate("Ajouter un bouton interactif")}
        newItem={() => newButton(Date.now())}
        max={MAX_CHOICES}
      />
      <p className="fine-print">
        {translate("Reliez chaque sortie à une action. Discord permet jusqu’à 25 boutons par message.")}
      </p>
    </>
  );
}
