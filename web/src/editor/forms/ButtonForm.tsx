import type { BlockData } from "@vorlane/model";
import { translate } from "../../i18n/language";
import { Field, SelectField, removeAt, replaceAt, type FormProps } from "./controls";
import { newButton } from "./generated";

const MAX_BUTTONS = 25;

type ButtonItem = NonNullable<BlockData<"button">["buttons"]>[number];

/** A button block: its message and its list of buttons, written whole at every change. */
export function ButtonForm({ data, update }: FormProps<BlockData<"button">>) {
  const buttons: ButtonItem[] = data.buttons ?? [{ label: data.label, value: "continue", style: "primary" }];
  const write = (list: ButtonItem[]) => update({ buttons: list });
  return (
    <>
      <Field label={translate("Message")}>
        <textarea maxLength={1800} value={data.text} onChange={(event) => update({ text: event.target.value })} />
      </Field>
      {buttons.map((button, index) => (
        <div className="slash-option" key={index}>
          <h4>
            {translate("Bouton")} {index + 1}
          </h4>
          <Field label={translate("Libellé")}>
            <input
              maxLength={80}
              value={button.label}
              onChange={(event) => write(replaceAt(buttons, index, { ...button, label: event.target.value }))}
            />
          </Field>
          <Field label={translate("Valeur de sortie")}>
            <input
              value={button.value}
              onChange={(event) => write(replaceAt(buttons, index, { ...button, value: event.target.value }))}
            />
          </Field>
          <SelectField
            label={translate("Couleur")}
            value={button.style}
            onChange={(style) => write(replaceAt(buttons, index, { ...button, style: style as ButtonItem["style"] }))}
          >
            <option value="primary">{translate("Violet")}</option>
            <option value="secondary">{translate("Gris")}</option>
            <option value="success">{translate("Vert")}</option>
            <option value="danger">{translate("Rouge")}</option>
          </SelectField>
          <button type="button" className="text-button" onClick={() => write(removeAt(buttons, index))}>
            {translate("Retirer ce bouton")}
          </button>
        </div>
      ))}
      <button
        type="button"
        className="secondary"
        disabled={buttons.length >= MAX_BUTTONS}
        onClick={() => write([...buttons, newButton(Date.now())])}
      >
        {translate("Ajouter un bouton interactif")}
      </button>
      <p className="fine-print">
        {translate("Reliez chaque sortie à une action. Discord permet jusqu’à 25 boutons par message.")}
      </p>
    </>
  );
}

