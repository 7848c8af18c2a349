import { ArrowLeft, ArrowRight, Check, CodeXml, Download, Eye, History, Save, Upload } from "lucide-react";
import type { WorkflowRecord } from "@vorlane/model";
import { translate } from "../i18n/language";

type EditorTopBarProps = {
  name: string;
  dirty: boolean;
  record: WorkflowRecord | undefined;
  busy: boolean;
  valid: boolean;
  /** Inside the desktop shell, connected, a server chosen and not busy. */
  canSend: boolean;
  canOpenLibrary: boolean;
  canOpenHistory: boolean;
  onLibrary: () => void;
  onHistory: () => void;
  onPreview: () => void;
  onBack: () => void;
  onExport: () => void;
  onImport: (file: File) => void;
  onValidate: () => void;
  onSave: () => void;
  onPublish: () => void;
};

export const hasPublishedVersion = (
  record: WorkflowRecord | undefined,
): record is WorkflowRecord & { publishedRevision: number } => Boolean(record?.publishedRevision);

function draftState(dirty: boolean, record: WorkflowRecord | undefined): string {
  if (!record) return "Brouillon local non enregistré";
  if (dirty) return "Brouillon modifié";
  const published = hasPublishedVersion(record) ? `publié v${record.publishedRevision}` : "non publié";
  return `Brouillon v${record.revision} · ${published}`;
}

function publishLabel(busy: boolean, dirty: boolean, record: WorkflowRecord | undefined): string {
  if (busy) return "Opération…";
  return dirty || !record ? "Enregistrer et publier" : "Publier sur Discord";
}

/** The back button, the command's title and state, and the toolbar. */
export function EditorTopBar(props: EditorTopBarProps) {
  const { record, busy, dirty } = props;
  return (
    <div className="vorlane-topbar">
      <button
        type="button"
        className="icon-button"
        aria-label={translate("Retour aux commandes")}
        onClick={props.onBack}
      >
        <ArrowLeft size={17} />
      </button>
      <div>
        <strong>/{props.name || "commande"}</strong>
        <small>{draftState(dirty, record)}</small>
      </div>
      <div className="vorlane-toolbar">
        <button type="button" className="secondary" disabled={!props.canOpenLibrary} onClick={props.onLibrary}>
          <CodeXml size={14} />
          Réutiliser
        </button>
        <button type="button" className="secondary" disabled={!props.canOpenHistory} onClick={props.onHistory}>
          <History size={14} />
          Historique
        </button>
        <button type="button" className="secondary" onClick={props.onPreview}>
          <Eye size={14} />
          {translate("Visualiser")}
        </button>
        <button type="button" className="secondary" onClick={props.onExport}>
          <Download size={14} />
          {translate("Exporter")}
        </button>
        <label className="secondary workflow-import">
          <Upload size={14} />
          {translate("Importer")}
          <input
            type="file"
            accept=".json,application/json"
            onChange={(event) => {
              const file = event.target.files?.[0];
              event.target.value = "";
              if (file) props.onImport(file);
            }}
          />
        </label>
        <button type="button" className="secondary" onClick={props.onValidate}>
          <Check size={14} />
          {props.valid ? "Valide" : "Valider"}
        </button>
        <button type="button" className="secondary" disabled={!props.canSend} onClick={props.onSave}>
          <Save size={14} />
          {translate("Enregistrer")}
        </button>
        <button
          type="button"
          className="primary"
          disabled={!props.canSend || record?.enabled === false}
          onClick={props.onPublish}
        >
          {publishLabel(busy, dirty, record)}
          <ArrowRight size={14} />
        </button>
      </div>
    </div>
  );
}
