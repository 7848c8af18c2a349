import { memo, type ReactNode } from "react";
import { ownValue, VALUE_MAX_LENGTH, type GuildData, type Scope, type SlashOption, type Storage } from "@vorlane/model";
import { DropdownSelect } from "../../components/DropdownSelect";
import { ResourceChecklist } from "../../components/ResourceChecklist";
import { translate } from "../../i18n/language";
import type { PreviewSession, PreviewState, SeedFields } from "./PreviewSession";

type Props = Pick<
  PreviewState,
  "running" | "stepMode" | "waitingForStep" | "channelId" | "roles" | "options" | "seed"
> & {
  session: PreviewSession;
  triggerOptions: readonly SlashOption[];
  resources: GuildData | undefined;
  onRun: () => void;
};

/** A labelled selection: the caption above, the select named by `name`. */
function SelectField(props: {
  caption: string;
  name: string;
  value: string;
  onChange: (value: string) => void;
  children: ReactNode;
}) {
  return (
    <div className="field">
      <span>{props.caption}</span>
      <DropdownSelect
        aria-label={props.name}
        value={props.value}
        onChange={(event) => props.onChange(event.target.value)}
      >
        {props.children}
      </DropdownSelect>
    </div>
  );
}

function OptionField({
  option,
  value,
  onChange,
}: {
  option: SlashOption;
  value: string;
  onChange: (value: string) => void;
}) {
  if (option.kind === "boolean") {
    return (
      <SelectField caption={option.name} name={option.name} value={value} onChange={onChange}>
        <option value="">{translate("Non fourni")}</option>
        <option value="oui">{translate("Oui")}</option>
        <option value="non">{translate("Non")}</option>
      </SelectField>
    );
  }
  return (
    <label className="field">
      <span>{option.name}</span>
      <input
        type={option.kind === "integer" ? "number" : "text"}
        value={value}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}

/** The test data prepared before a run: a value stored under a storage, a scope and a key. */
function TestDataSeed({ session, seed, running }: { session: PreviewSession; seed: SeedFields; running: boolean }) {
  return (
    <details className="preview-data-seed">
      <summary>Préparer une donnée d’essai</summary>
      <fieldset disabled={running}>
        <SelectField
          caption="Stockage simulé"
          name="Stockage d’essai"
          value={seed.storage}
          onChange={(storage) => session.setSeed({ storage: storage as Storage })}
        >
          <option value="database">Base locale connectée</option>
          <option value="data">Données / économie historiques</option>
        </SelectField>
        <SelectField
          caption="Portée"
          name="Portée d’essai"
          value={seed.scope}
          onChange={(scope) => session.setSeed({ scope: scope as Scope })}
        >
          <option value="member">Membre simulé</option>
          <option value="server">Serveur partagé</option>
        </SelectField>
        <label className="field">
          <span>Clé d’essai</span>
          <input value={seed.key} onChange={(event) => session.setSeed({ key: event.target.value })} />
        </label>
        <label className="field">
          <span>Valeur d’essai</span>
          <input
            value={seed.value}
            maxLength={VALUE_MAX_LENGTH}
            onChange={(event) => session.setSeed({ value: event.target.value })}
          />
        </label>
        <button type="button" className="secondary" onClick={() => session.seedTestData()}>
          Initialiser la donnée d’essai
        </button>
        <small role="status">{seed.status}</small>
      </fieldset>
    </details>
  );
}

/** The left column: the simulated context of the next run, and the run's controls. */
export const PreviewTestContext = memo(function PreviewTestContext(props: Props) {
  const { session, running, triggerOptions, resources, onRun } = props;
  return (
    <aside>
      <h3>{translate("Contexte de test")}</h3>
      <label className="checkbox-line">
        <input
          type="checkbox"
          checked={props.stepMode}
          disabled={running}
          onChange={(event) => session.setStepMode(event.target.checked)}
        />
        Exécuter pas à pas
      </label>
      <button type="button" className="secondary" disabled={!props.waitingForStep} onClick={() => session.nextStep()}>
        Pas suivant
      </button>
      <fieldset disabled={running}>
        <SelectField
          caption={translate("Salon simulé")}
          name={translate("Salon simulé")}
          value={props.channelId}
          onChange={(channelId) => session.setChannel(channelId)}
        >
          <option value="">{translate("Aucun salon")}</option>
          {(resources?.channels ?? []).map((channel) => (
            <option key={channel.id} value={channel.id}>
              #{channel.name}
            </option>
          ))}
        </SelectField>
        <ResourceChecklist
          label={translate("Rôles simulés")}
          items={(resources?.roles ?? []).map((role) => ({ id: role.id, name: role.name }))}
          values={props.roles as string[]}
          onChange={(roles) => session.setRoles(roles)}
          allLabel="Aucun rôle"
        />
        {triggerOptions.map((option) => (
          <OptionField
            key={option.name}
            option={option}
            value={ownValue(props.options, option.name) ?? ""}
            onChange={(value) => session.setOption(option.name, value)}
          />
        ))}
      </fieldset>
      <TestDataSeed session={session} seed={props.seed} running={running} />
      <div className="button-row">
        <button type="button" className="primary" disabled={running} onClick={onRun}>
          {translate("Exécuter l’aperçu")}
        </button>
        <button type="button" className="secondary" onClick={() => session.stop()}>
          {translate("Arrêter")}
        </button>
      </div>
      <button type="button" className="text-button" disabled={running} onClick={() => session.resetTestData()}>
        {translate("Réinitialiser les données d’essai")}
      </button>
      <p className="fine-print">
        {translate(
          "L’aperçu conserve les données d’essai jusqu’à sa fermeture ou leur réinitialisation. Les permissions Discord et les erreurs réseau se vérifient sur le serveur réel.",
        )}
      </p>
    </aside>
  );
});
