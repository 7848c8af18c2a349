import type { BlockData, CompositionParameter } from "@vorlane/model";
import { Field, SelectField, removeAt, replaceAt, type FormProps } from "./controls";
import { newParameter } from "./generated";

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

/** A reusable block: its frozen copy is not editable here, only its inputs and outputs. */
export function CompositionForm({ data, update }: FormProps<BlockData<"composition">>) {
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

