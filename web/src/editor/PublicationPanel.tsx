import type { InspectionStatus, WorkflowInspection, WorkflowRecord } from "@vorlane/model";
import { GuildSelect } from "../components/ResourceSelects";
import { translate } from "../i18n/language";
import { hasPublishedVersion } from "./EditorTopBar";

const INSPECTION_TEXTS: Record<InspectionStatus, string> = {
  not_published: "Brouillon non publié sur Discord",
  registered: "Présence confirmée par Discord",
  missing: "Commande absente de Discord · republiez-la",
  different_name: "Le nom diffère dans Discord",
};

const GUIDE =
  "1. Choisir le serveur  →  2. Configurer les blocs  →  3. Enregistrer et publier  →  4. Essayer la commande dans Discord";

type PublicationPanelProps = {
  guildId: string;
  guilds: { id: string; name: string }[];
  connected: boolean;
  record: WorkflowRecord | undefined;
  busy: boolean;
  inspection: WorkflowInspection | null;
  inspectionError: string;
  onGuildChange: (guildId: string) => void;
  onVerify: () => void;
};

function publicationState(record: WorkflowRecord | undefined, inspection: WorkflowInspection | null): string {
  if (inspection) return INSPECTION_TEXTS[inspection.status];
  if (hasPublishedVersion(record)) return "Version publiée enregistrée · vérification disponible";
  return "Brouillon sur ce PC · publication nécessaire";
}

/** The command's server, its publication state and the check on Discord. */
export function PublicationPanel(props: PublicationPanelProps) {
  const { inspection, record } = props;
  return (
    <div className="publication-panel">
      <div className="publication-server">
        {translate("Serveur Discord")}
        <GuildSelect
          label={translate("Serveur Discord de la commande")}
          placeholder={translate("Choisir le serveur")}
          guilds={props.guilds}
          value={props.guildId}
          disabled={!props.connected || record !== undefined}
          onChange={props.onGuildChange}
        />
      </div>
      <div className="publication-state">
        <strong>{publicationState(record, inspection)}</strong>
        <small>
          {inspection
            ? `Vérifié à ${new Date(inspection.checkedAt).toLocaleTimeString("fr-FR")} · /${inspection.actualName ?? inspection.expectedName}`
            : GUIDE}
        </small>
        {props.inspectionError && <span role="alert">{props.inspectionError}</span>}
      </div>
      <button
        type="button"
        className="secondary"
        disabled={!props.connected || !record || props.busy}
        onClick={props.onVerify}
      >
        {translate("Vérifier sur Discord")}
      </button>
    </div>
  );
}

/** The line under the editor: validation state, published version, engine connection. */
export function BottomLine(props: { valid: boolean; record: WorkflowRecord | undefined; connected: boolean }) {
  const { record } = props;
  return (
    <div className="vorlane-bottom">
      <span>
        <span className={props.valid ? "dot green" : "dot"} />
        {props.valid ? "Structure validée" : "Brouillon à valider"}
        {" · "}
        {hasPublishedVersion(record) ? `Version publiée v${record.publishedRevision}` : "Aucune version publiée"}
      </span>
      <span>
        {props.connected
          ? "Moteur Discord connecté"
          : "Édition locale · sauvegarde et publication nécessitent un bot connecté"}
      </span>
    </div>
  );
}
