import type { ReactNode } from "react";
import { defaultBlockData, type BlockData, type GenericBlockKind } from "@vorlane/model";
import { NumberInput } from "../../components/NumberInput";
import { translate } from "../../i18n/language";
import { ButtonForm } from "./ButtonForm";
import { FormFields, MenuOptions, type FormField } from "./ChoiceLists";
import { CompositionForm } from "./CompositionForm";
import { ChannelPicker, Field, SelectField, type FormProps } from "./controls";
import { splitLines } from "./generated";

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

/** One control for the field `key` of a generic block. */
function FieldControl({ fieldKey, value, update, guild }: { fieldKey: string; value: unknown } & FormProps<AnyData>) {
  const label = FIELD_LABELS[fieldKey] ?? fieldKey;
  const set = (changed: unknown) => update({ [fieldKey]: changed });
  if (fieldKey === "options") return <MenuOptions list={value as { label: string; value: string }[]} onChange={set} />;
  if (fieldKey === "fields") return <FormFields list={value as FormField[]} onChange={set} />;
  if (fieldKey === "texts") {
    return (
      <Field label={translate("Messages aléatoires (un par ligne)")}>
        <textarea
          rows={6}
          value={(value as string[]).join("\n")}
          onChange={(event) => set(splitLines(event.target.value))}
        />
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
        <NumberInput min={-1000000} max={1000000} value={value} onChange={set} />
      </Field>
    );
  }
  if (fieldKey === "channelId") {
    return (
      <div className="field">
        <span>{label}</span>
        <ChannelPicker label={label} value={String(value)} guild={guild} onChange={set} />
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
      <textarea
        rows={fieldKey === "text" ? 4 : 2}
        value={String(value ?? "")}
        onChange={(event) => set(event.target.value)}
      />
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
  if (kind === "composition")
    return <CompositionForm data={data as BlockData<"composition">} update={update} guild={guild} />;
  if (kind === "button") return <ButtonForm data={data as BlockData<"button">} update={update} guild={guild} />;
  return (
    <>
      <p className="fine-print">
        {translate("Variables :")} {"{username}, {option:nom}, {var:nom}."}{" "}
        {translate("Les formulaires exposent chaque champ dans")} {"{var:clé}."}{" "}
        {translate("Le salon créé est disponible dans")} {"{var:channel_id}."}
      </p>
      {Object.keys(defaultBlockData(kind)).map((fieldKey) => (
        <FieldControl
          key={fieldKey}
          fieldKey={fieldKey}
          value={data[fieldKey]}
          data={data}
          update={update}
          guild={guild}
        />
      ))}
      {closingNote(kind)}
    </>
  );
}
