import type { BlockData, CompositionParameter } from "@vorlane/model";
import { CardList } from "./CardList";
import { Field, SelectField, type FormProps } from "./controls";
import { newParameter } from "./generated";

function ParameterSection(props: {
  title: string;
  addLabel: string;
  withValue: boolean;
  list: CompositionParameter[];
  onChange: (list: CompositionParameter[]) => void;
}) {
  const { list } = props;
  return (
    <section className="slash-options">
      <h4>{props.title}</h4>
      <CardList
        list={list}
        onChange={props.onChange}
        card={(parameter, set) => (
          <>
            <Field label="Clé">
              <input value={parameter.key} onChange={(event) => set({ ...parameter, key: event.target.value })} />
            </Field>
            <SelectField
              label="Type"
              value={parameter.type}
              onChange={(type) => set({ ...parameter, type: type as CompositionParameter["type"] })}
            >
              <option value="string">Texte</option>
              <option value="number">Nombre</option>
              <option value="boolean">Booléen (true / false)</option>
            </SelectField>
            {props.withValue && (
              <Field label="Valeur">
                <input value={parameter.value} onChange={(event) => set({ ...parameter, value: event.target.value })} />
              </Field>
            )}
          </>
        )}
        removeLabel="Retirer le paramètre"
        removeClassName="danger-quiet"
        addLabel={props.addLabel}
        newItem={() => newParameter(list.length)}
      />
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
