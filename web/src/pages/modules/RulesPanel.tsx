import { ArrowRight, FileText } from "lucide-react";
import {
  EMBED_DESCRIPTION_MAX_LENGTH,
  EMBED_TITLE_MAX_LENGTH,
  LABEL_MAX_LENGTH,
  MAX_CHOICES,
  rolesToAdd,
  rolesToRemove,
  rulesButtonsOf,
  type GuildData,
  type RulesButton,
  type RulesModule,
} from "@vorlane/model";
import { DropdownSelect } from "../../components/DropdownSelect";
import { translate } from "../../i18n/language";
import {
  addButton,
  editButton,
  hasOwnRoles,
  newButtonId,
  removeButton,
  setOwnRoles,
  withRolesToAdd,
  withRolesToRemove,
} from "./documentEdits";
import { ChannelField, CheckboxLine, ColourField, ModulePanel, RoleChecklist, TextField } from "./fields";

function ButtonEditor(props: {
  n: number;
  button: RulesButton;
  rules: RulesModule;
  guild: GuildData;
  onChange: (rules: RulesModule) => void;
}) {
  const { n, button, rules, guild, onChange } = props;
  const edit = (change: (button: RulesButton) => RulesButton) => onChange(editButton(rules, button.id, change));
  const own = hasOwnRoles(button);
  return (
    <div className="rules-button-editor">
      <h3>Bouton {n}</h3>
      <TextField
        label={`Libellé du bouton ${n}`}
        maxLength={LABEL_MAX_LENGTH}
        value={button.label}
        onChange={(label) => edit((b) => ({ ...b, label }))}
      />
      <label className="field">
        {translate(`Couleur du bouton ${n}`)}
        <DropdownSelect
          aria-label={`Couleur du bouton ${n}`}
          value={button.style}
          onChange={(event) => edit((b) => ({ ...b, style: event.target.value as RulesButton["style"] }))}
        >
          <option value="primary">{translate("Violet")}</option>
          <option value="secondary">{translate("Gris")}</option>
          <option value="success">{translate("Vert")}</option>
          <option value="danger">{translate("Rouge")}</option>
        </DropdownSelect>
      </label>
      <CheckboxLine
        label="Personnaliser les rôles de ce bouton"
        checked={own}
        onChange={(checked) => edit((b) => setOwnRoles(rules, b, checked))}
      />
      {own && (
        <>
          <RoleChecklist
            guild={guild}
            label={`Rôles attribués par le bouton ${n}`}
            values={button.roleIds ?? rolesToAdd(rules)}
            onChange={(roleIds) => edit((b) => ({ ...b, roleIds }))}
          />
          <RoleChecklist
            guild={guild}
            label={`Rôles retirés par le bouton ${n}`}
            values={button.removeRoleIds ?? rolesToRemove(rules)}
            onChange={(removeRoleIds) => edit((b) => ({ ...b, removeRoleIds }))}
          />
        </>
      )}
      <button type="button" className="text-button" onClick={() => onChange(removeButton(rules, button.id))}>
        {translate(`Retirer le bouton ${n}`)}
      </button>
    </div>
  );
}

/** The rules panel and its buttons, each giving and taking roles. */
export function RulesPanel(props: {
  rules: RulesModule;
  guild: GuildData;
  canPublish: boolean;
  onChange: (rules: RulesModule) => void;
  onPublish: () => void;
}) {
  const { rules, guild, onChange } = props;
  const edit = (change: Partial<RulesModule>) => onChange({ ...rules, ...change });
  const buttons = rulesButtonsOf(rules);
  return (
    <ModulePanel
      title="Règlement"
      icon={<FileText size={18} />}
      enabled={rules.enabled}
      toggle={() => edit({ enabled: !rules.enabled })}
    >
      <ChannelField guild={guild} value={rules.channelId} onChange={(channelId) => edit({ channelId })} />
      <CheckboxLine
        label="Ajouter des boutons au règlement"
        checked={rules.buttonsEnabled}
        onChange={(buttonsEnabled) => edit({ buttonsEnabled })}
      />
      {rules.buttonsEnabled && (
        <>
          <RoleChecklist
            guild={guild}
            label="Rôles à attribuer par défaut"
            values={rolesToAdd(rules)}
            onChange={(ids) => onChange(withRolesToAdd(rules, ids))}
          />
          <RoleChecklist
            guild={guild}
            label="Rôles à retirer par défaut"
            values={rolesToRemove(rules)}
            onChange={(ids) => onChange(withRolesToRemove(rules, ids))}
          />
          <p className="fine-print">
            {translate("Ces rôles s’appliquent aux boutons qui utilisent les rôles par défaut.")}
          </p>
          {buttons.map((button, index) => (
            <ButtonEditor
              key={button.id}
              n={index + 1}
              button={button}
              rules={rules}
              guild={guild}
              onChange={onChange}
            />
          ))}
          <button
            type="button"
            className="secondary"
            disabled={buttons.length >= MAX_CHOICES}
            onClick={() => onChange(addButton(rules, newButtonId()))}
          >
            {translate("Ajouter un bouton au règlement")}
          </button>
          <p className="fine-print">
            {translate(
              "Discord autorise 25 boutons par message, répartis en rangées de cinq. Enregistrez et republiez le panneau pour actualiser ses boutons.",
            )}
          </p>
        </>
      )}
      <TextField
        label="Titre"
        maxLength={EMBED_TITLE_MAX_LENGTH}
        value={rules.title}
        onChange={(title) => edit({ title })}
      />
      <TextField
        label="Contenu du règlement"
        rows={5}
        maxLength={EMBED_DESCRIPTION_MAX_LENGTH}
        value={rules.description}
        onChange={(description) => edit({ description })}
      />
      <ColourField value={rules.color} onChange={(color) => edit({ color })} />
      <button
        type="button"
        className="secondary"
        disabled={!props.canPublish || !rules.enabled}
        onClick={props.onPublish}
      >
        <ArrowRight size={15} />
        {translate("Publier / actualiser le règlement")}
      </button>
      <p className="fine-print">
        {translate(
          "Le bouton d’acceptation attribue uniquement le rôle enregistré. Les panneaux remplacés ou désactivés sont refusés à l’exécution.",
        )}
      </p>
    </ModulePanel>
  );
}
