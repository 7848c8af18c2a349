import type { ReactNode } from "react";
import {
  LABEL_MAX_LENGTH,
  MAX_CHOICES,
  MAX_FORM_FIELDS,
  MESSAGE_MAX_LENGTH,
  defaultBlockData,
  type BlockData,
  type CompositionParameter,
  type GenericBlockKind,
} from "@vorlane/model";
import { DropdownSelect } from "../../components/DropdownSelect";
import { translate } from "../../i18n/language";
import { ChannelOptions, CheckboxLine, Field, SelectField, removeAt, replaceAt, type FormProps } from "./controls";
import { newButton, newFormField, newMenuOption, newParameter, splitLines } from "./generated";

const FIELD_LABELS: Record<string, string> = {
  amount: "Montant à débiter",
  calculation: "Opération de calcul",
  test: "Vérification",
  min: "Nombre minimum",
  max: "Nombre maximum",
  name: "Nom",
  type: "Type de salon",
  parentId: "Catégorie parente (ID facultatif)",
  channelId: "Salon cible",
  text: "Message",
  key: "Clé de donnée / variable",
  scope: "Portée",
  operation: "Opération",
  value: "Valeur",
  result: "Variable du résultat",
  left: "Valeur de gauche",
  operator: "Comparaison",
  right: "Valeur de droite",
  label: "Texte du bouton",
  title: "Titre du formulaire",
  buttonLabel: "Texte du bouton d’ouverture",
};

const FIELD_CHOICES: Record<string, [string, string][]> = {
  calculation: [
    ["add", "Addition"],
    ["subtract", "Soustraction"],
    ["multiply", "Multiplication"],
    ["divide", "Division"],
    ["min", "Minimum"],
    ["max", "Maximum"],
  ],
  test: [
    ["exists", "La clé existe"],
    ["equals", "Valeur égale"],
    ["gte", "Supérieure ou égale"],
    ["lte", "Inférieure ou égale"],
  ],
  type: [
    ["text", "Texte"],
    ["voice", "Vocal"],
    ["category", "Catégorie"],
  ],
  scope: [
    ["member", "Par membre"],
    ["server", "Serveur partagé"],
  ],
  operation: [
    ["read", "Lire"],
    ["set", "Définir"],
    ["add", "Ajouter (entier)"],
    ["subtract", "Soustraire (entier)"],
    ["delete", "Supprimer"],
  ],
  operator: [
    ["equals", "Égal à"],
    ["contains", "Contient"],
    ["gte", "Supérieur ou égal"],
    ["lte", "Inférieur ou égal"],
  ],
};

type AnyData = Record<string, unknown>;
type GenericProps = FormProps<AnyData> & { kind: GenericBlockKind };

function ParameterSection(props: {
  title: string;
  addLabel: string;
  withValue: boolean;
  list: CompositionParameter[];
  onChange: (list: CompositionParameter[]) => void;
}) {
  const { list, onChange } = props;
  return (
    <section className="slash-options">
      <h4>{props.title}</h4>
      {list.map((parameter, index) => (
        <div className="slash-option" key={index}>
          <Field label="Clé">
            <input value={parameter.key} onChange={(event) => onChange(replaceAt(list, index, { ...parameter, key: event.target.value }))} />
          </Field>
          <SelectField
            label="Type"
            value={parameter.type}
            onChange={(type) => onChange(replaceAt(list, index, { ...parameter, type: type as CompositionParameter["type"] }))}
          >
            <option value="string">Texte</option>
            <option value="number">Nombre</option>
            <option value="boolean">Booléen (true / false)</option>
          </SelectField>
          {props.withValue && (
            <Field label="Valeur">
              <input
                value={parameter.value}
                onChange={(event) => onChange(replaceAt(list, index, { ...parameter, value: event.target.value }))}
              />
            </Field>
          )}
          <button type="button" className="danger-quiet" onClick={() => onChange(removeAt(list, index))}>
            Retirer le paramètre
          </button>
        </div>
      ))}
      <button type="button" className="secondary" onClick={() => onChange([...list, newParameter(list.length)])}>
        {props.addLabel}
      </button>
    </section>
  );
}

function CompositionForm({ data, update }: FormProps<BlockData<"composition">>) {
  return (
    <>
      <p className="fine-print">
        {`Copie figée de ${data.name}, version ${data.revision}. Le déclencheur parent contrôle les permissions et la réponse Discord.`}
      </p>
      <ParameterSection
        title="Paramètres d’entrée"
        addLabel="Ajouter une entrée"
        withValue
        list={data.inputs}
        onChange={(inputs) => update({ inputs })}
      />
      <ParameterSection
        title="Variables de sortie"
        addLabel="Ajouter une sortie"
        withValue={false}
        list={data.outputs}
        onChange={(outputs) => update({ outputs })}
      />
    </>
  );
}

type ButtonItem = NonNullable<BlockData<"button">["buttons"]>[number];

function ButtonForm({ data, update }: FormProps<BlockData<"button">>) {
  const buttons: ButtonItem[] = data.buttons ?? [{ label: data.label, value: "continue", style: "primary" }];
  const write = (list: ButtonItem[]) => update({ buttons: list });
  return (
    <>
      <Field label={translate("Message")}>
        <textarea maxLength={MESSAGE_MAX_LENGTH} value={data.text} onChange={(event) => update({ text: event.target.value })} />
      </Field>
      {buttons.map((button, index) => (
        <div className="slash-option" key={index}>
          <h4>
            {translate("Bouton")} {index + 1}
          </h4>
          <Field label={translate("Libellé")}>
            <input
              maxLength={LABEL_MAX_LENGTH}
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
        disabled={buttons.length >= MAX_CHOICES}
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

function MenuOptions({ list, onChange }: { list: { label: string; value: string }[]; onChange: (list: { label: string; value: string }[]) => void }) {
  return (
    <section className="slash-options">
      <h4>{translate("Options et sorties du menu")}</h4>
      {list.map((option, index) => (
        <div className="slash-option" key={index}>
          <Field label={translate("Libellé")}>
            <input
              maxLength={LABEL_MAX_LENGTH}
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
        disabled={list.length >= MAX_CHOICES}
        onClick={() => onChange([...list, newMenuOption(Date.now())])}
      >
        {translate("Ajouter une option")}
      </button>
    </section>
  );
}

type FormField = BlockData<"form">["fields"][number];

function FormFields({ list, onChange }: { list: FormField[]; onChange: (list: FormField[]) => void }) {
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

/** One control for the field `key` of a generic block. */
function FieldControl({ fieldKey, value, update, guild }: { fieldKey: string; value: unknown } & FormProps<AnyData>) {
  const label = FIELD_LABELS[fieldKey] ?? fieldKey;
  const set = (changed: unknown) => update({ [fieldKey]: changed });
  if (fieldKey === "options") return <MenuOptions list={value as { label: string; value: string }[]} onChange={set} />;
  if (fieldKey === "fields") return <FormFields list={value as FormField[]} onChange={set} />;
  if (fieldKey === "texts") {
    return (
      <Field label={translate("Messages aléatoires (un par ligne)")}>
        <textarea rows={6} value={(value as string[]).join("\n")} onChange={(event) => set(splitLines(event.target.value))} />
      </Field>
    );
  }
  const choices = FIELD_CHOICES[fieldKey];
  if (choices) {
    return (
      <SelectField label={label} value={String(value)} onChange={set}>
        {choices.map(([choice, text]) => (
          <option key={choice} value={choice}>
            {text}
          </option>
        ))}
      </SelectField>
    );
  }
  if (typeof value === "number") {
    return (
      <Field label={label}>
        <input
          type="number"
          min={-1000000}
          max={1000000}
          value={value}
          onChange={(event) => set(event.target.value === "" ? 0 : Number(event.target.value))}
        />
      </Field>
    );
  }
  if (fieldKey === "channelId") {
    return (
      <div className="field">
        <span>{label}</span>
        <DropdownSelect aria-label={label} value={String(value)} onChange={(event) => set(event.target.value)}>
          <ChannelOptions guild={guild} />
        </DropdownSelect>
        <input
          aria-label={translate("ID du salon cible")}
          placeholder={translate("Ou coller l’ID Discord")}
          value={String(value)}
          onChange={(event) => set(event.target.value)}
        />
      </div>
    );
  }
  return (
    <Field label={label}>
      <textarea rows={fieldKey === "text" ? 4 : 2} value={String(value ?? "")} onChange={(event) => set(event.target.value)} />
    </Field>
  );
}

const LOCAL_BASE_NOTE =
  "Configurez la connexion SQLite dans Base de données. Les données sont isolées par bot et serveur. Le débit suit Oui si le solde couvre le montant, Non sinon ; le contrôle et le débit sont atomiques.";

function closingNote(kind: GenericBlockKind): ReactNode {
  if (kind === "deleteChannel") {
    return (
      <div className="info-box">
        {translate(
          "La publication n’efface rien. Chaque exécution réelle supprimera le salon cible si le membre et le bot ont la permission Gérer les salons.",
        )}
      </div>
    );
  }
  if (kind === "database" || kind === "databaseCondition" || kind === "debit") {
    return <div className="info-box">{LOCAL_BASE_NOTE}</div>;
  }
  if (kind === "data") {
    return (
      <p className="fine-print">
        {translate(
          "SQLite local, isolé par bot, serveur et membre. Les opérations numériques sont atomiques. Un bloc Définir avant une lecture remplace la valeur existante : utilisez-le uniquement pour une remise à zéro voulue.",
        )}
      </p>
    );
  }
  return null;
}

/** The form of every kind without a form of its own, driven by the kind's new-block record. */
export function BlockForm({ kind, data, update, guild }: GenericProps) {
  if (kind === "composition") return <CompositionForm data={data as BlockData<"composition">} update={update} guild={guild} />;
  if (kind === "button") return <ButtonForm data={data as BlockData<"button">} update={update} guild={guild} />;
  return (
    <>
      <p className="fine-print">
        {translate("Variables :")} {"{username}, {option:nom}, {var:nom}."}{" "}
        {translate("Les formulaires exposent chaque champ dans")} {"{var:clé}."}{" "}
        {translate("Le salon créé est disponible dans")} {"{var:channel_id}."}
      </p>
      {Object.keys(defaultBlockData(kind)).map((fieldKey) => (
        <FieldControl key={fieldKey} fieldKey={fieldKey} value={data[fieldKey]} data={data} update={update} guild={guild} />
      ))}
      {closingNote(kind)}
    </>
  );
}
