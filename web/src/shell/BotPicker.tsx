import { useId, useState, type FormEvent } from "react";
import { isDesktop } from "../api/bridge";
import type { BotProfile } from "../api/types";
import { DropdownSelect } from "../components/DropdownSelect";
import { translate } from "../i18n/language";

/** The picker's select, focused again after a profile switch remounts the shell. */
export const BOT_PICKER_SELECT_ID = "bot-picker-select";

export type BotPickerProps = {
  botId: string;
  profiles: BotProfile[];
  error: string;
  /** A profile is being created: its form cannot be sent again meanwhile. */
  creating: boolean;
  onSelect: (botId: string) => void;
  /** Creates a profile of that name and selects it; answers whether it was made. */
  onCreate: (name: string) => Promise<boolean>;
};

/** Switches the selected bot profile and creates new ones. */
export function BotPicker({ botId, profiles, error, creating, onSelect, onCreate }: BotPickerProps) {
  const [formOpen, setFormOpen] = useState(false);
  const [name, setName] = useState("");
  const labelId = useId();

  const create = async (event: FormEvent) => {
    event.preventDefault();
    if (!(await onCreate(name))) return;
    setName("");
    setFormOpen(false);
  };

  return (
    <div className="bot-picker">
      <label id={labelId}>{translate("Bot privé actif")}</label>
      <DropdownSelect
        id={BOT_PICKER_SELECT_ID}
        menuClassName="bot-picker-menu"
        title={profiles.find((profile) => profile.id === botId)?.label}
        aria-label={translate("Bot privé actif")}
        aria-labelledby={labelId}
        value={botId}
        onChange={(event) => onSelect(event.target.value)}
      >
        {profiles.map((profile) => (
          <option key={profile.id} value={profile.id}>
            {profile.label}
          </option>
        ))}
      </DropdownSelect>
      <button type="button" className="text-button" disabled={!isDesktop} onClick={() => setFormOpen(!formOpen)}>
        {translate("+ Ajouter un bot privé")}
      </button>
      {formOpen && (
        <form onSubmit={create}>
          <input
            type="text"
            aria-label={translate("Nom du nouveau bot")}
            placeholder={translate("Nom du bot")}
            required
            maxLength={100}
            value={name}
            onChange={(event) => setName(event.target.value)}
          />
          <button type="submit" className="secondary" disabled={creating}>
            {translate("Créer le profil")}
          </button>
        </form>
      )}
      {error && <small role="alert">{error}</small>}
      <small>
        {profiles.length} {translate("profil(s) local(aux)")}
      </small>
    </div>
  );
}
