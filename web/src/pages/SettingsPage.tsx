import type { ReactNode } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useApi } from "../api/ApiContext";
import { isDesktop } from "../api/bridge";
import { queryKeys } from "../api/queries";
import type { Preferences, SavedConfig } from "../api/types";
import { useConfirm } from "../components/ConfirmDialog";
import { DropdownSelect } from "../components/DropdownSelect";
import { PageHeading } from "../components/Presentational";
import { setLanguage, translate } from "../i18n/language";
import { PAGE_LEAVE_QUESTION, useUnsavedWorkGuard } from "../shell/leaveGuard";
import { BackupsSection } from "./BackupsSection";
import { useBusyAction } from "./useBusyAction";

function Toggle(props: { label: string; on: boolean; disabled: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      role="switch"
      className={props.on ? "toggle on" : "toggle"}
      aria-label={props.label}
      aria-checked={props.on}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      <span />
    </button>
  );
}

function SettingRow(props: { title: string; text: string; children: ReactNode }) {
  return (
    <div className="setting-row">
      <div>
        <strong>{translate(props.title)}</strong>
        <p>{translate(props.text)}</p>
      </div>
      {props.children}
    </div>
  );
}

export function SettingsPage({ saved, notify }: { saved: SavedConfig | undefined; notify: (text: string) => void }) {
  const api = useApi();
  const queryClient = useQueryClient();
  const preferences = useQuery({ queryKey: queryKeys.preferences, queryFn: () => api.preferences() });
  const { busy: saving, run, settled } = useBusyAction(notify, "Préférence non enregistrée.");
  const questions = useConfirm();
  const loaded = preferences.data;
  // Each choice is saved at once: only a save on its way is there to keep.
  useUnsavedWorkGuard({ dirty: false, busy: saving, settled, questions, question: PAGE_LEAVE_QUESTION });

  const savePreference = (change: Partial<Preferences>) =>
    run(async () => {
      if (!loaded) return;
      const stored = await api.savePreferences({ ...loaded, ...change });
      queryClient.setQueryData(queryKeys.preferences, stored);
      setLanguage(stored.language);
      notify(translate("Préférence enregistrée."));
    });

  const switchLocked = !loaded || !isDesktop || saving;
  const autoStartLocked = switchLocked || !saved?.config || saved.tokenSaved !== true;

  return (
    <>
      <PageHeading
        overline={translate("VOTRE ENVIRONNEMENT")}
        title={translate("Paramètres")}
        description={translate("Un environnement local simple, lisible et maîtrisé.")}
      />
      <section className="panel padded">
        <h2>{translate("Général")}</h2>
        <SettingRow title="Langue de l’application" text="Français complet · traduction anglaise en cours.">
          <DropdownSelect
            aria-label={translate("Langue de l’application")}
            value={loaded?.language ?? "fr"}
            disabled={saving || !loaded}
            onChange={(event) => void savePreference({ language: event.target.value })}
          >
            <option value="fr">{translate("Français")}</option>
            <option value="en">{translate("Anglais (bêta)")}</option>
          </DropdownSelect>
        </SettingRow>
        <SettingRow
          title="Continuer dans la zone de notification"
          text="Fermer la fenêtre masque l’application. Le bot reste actif. Pour quitter, utilisez le menu de l’icône système."
        >
          <Toggle
            label={translate("Continuer en arrière-plan")}
            on={loaded?.minimizeToTray !== false}
            disabled={switchLocked}
            onClick={() => void savePreference({ minimizeToTray: !loaded?.minimizeToTray })}
          />
        </SettingRow>
        <SettingRow
          title="Démarrage automatique"
          text="Ouvre Vorlane après votre connexion à Windows. Choisissez ci-dessous si ce bot doit aussi démarrer."
        >
          <Toggle
            label={translate("Lancer à l’ouverture de session Windows")}
            on={loaded?.startWithWindows === true}
            disabled={switchLocked}
            onClick={() => void savePreference({ startWithWindows: !loaded?.startWithWindows })}
          />
        </SettingRow>
        <SettingRow
          title="Démarrer automatiquement ce bot"
          text="Reconnecte le profil sélectionné à l’ouverture de Vorlane. Ce choix est indépendant pour chaque bot."
        >
          <Toggle
            label={translate("Démarrer automatiquement ce bot")}
            on={loaded?.autoStartBot === true}
            disabled={autoStartLocked}
            onClick={() => void savePreference({ autoStartBot: !loaded?.autoStartBot })}
          />
        </SettingRow>
        {preferences.isError && <p role="alert">{preferences.error.message}</p>}
      </section>
      <BackupsSection notify={notify} />
      {questions.dialog}
    </>
  );
}
