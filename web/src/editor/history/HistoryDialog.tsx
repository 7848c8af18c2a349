import { useRef, useState } from "react";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import {
  DAMAGED_VERSION,
  type WorkflowDocument,
  type WorkflowRecord,
  type WorkflowVersionEntry,
  type WorkflowVersionPage,
} from "@vorlane/model";
import { useApi } from "../../api/ApiContext";
import { queryKeys } from "../../api/queries";
import { useConfirm } from "../../components/ConfirmDialog";
import { failureText } from "../failureText";
import { enabledButtons, useDialogLayer } from "../../components/dialogLayer";
import { DialogFrame } from "./DialogFrame";

export type HistoryDialogProps = {
  record: WorkflowRecord;
  guildId: string;
  dirty: boolean;
  onClose: () => void;
  onRestored: (record: WorkflowRecord) => void;
  onPreview: (document: WorkflowDocument) => void;
  notify: (text: string) => void;
  /** Runs a restoration as one of the editor's exchanges, which a way out of the editor waits for. */
  exchange: (work: () => Promise<void>) => Promise<void>;
};

export const VERSIONS_PER_PAGE = 20;
export const HISTORY_UNAVAILABLE = "Historique indisponible.";

function originNote(version: WorkflowVersionEntry): string {
  if (version.published) return "Version actuellement publiée";
  if (version.origin === "restored") return "Restauration";
  if (version.origin === "migrated") return "Version conservée lors de la mise à jour";
  return "Sauvegarde";
}

/** The saved versions of the open command, 20 a page: preview one, or restore it as the new draft. */
export function HistoryDialog(props: HistoryDialogProps) {
  const { record, guildId, dirty, onClose, onRestored, onPreview, notify, exchange } = props;
  const api = useApi();
  const { confirm, dialog } = useConfirm();
  const [page, setPage] = useState(1);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const sectionRef = useRef<HTMLElement>(null);
  const versions = useQuery({
    queryKey: queryKeys.workflowHistory(guildId, record.id, record.revision, page),
    queryFn: () => api.request<WorkflowVersionPage>({ action: "listWorkflowVersions", guildId, id: record.id, page }),
    // The last page's count stays on the page line while the next page loads.
    placeholderData: keepPreviousData,
  });
  // A page still on its way: the previous page's answer stands in for its count only.
  const loading = versions.isPending || versions.isPlaceholderData;
  const shown = loading ? [] : (versions.data?.versions ?? []);

  useDialogLayer(sectionRef, {
    focusables: enabledButtons,
    onEscape: () => {
      if (!busy) onClose();
    },
  });

  async function preview(revision: number) {
    setError("");
    setBusy(true);
    try {
      onPreview(
        await api.request<WorkflowDocument>({ action: "getWorkflowVersion", guildId, id: record.id, revision }),
      );
    } catch (failure) {
      setError(failureText(failure, HISTORY_UNAVAILABLE));
    } finally {
      setBusy(false);
    }
  }

  async function restore(revision: number) {
    setError("");
    const confirmed = await confirm({
      title: "Restaurer cette version ?",
      description: dirty
        ? "Les modifications non enregistrées seront remplacées. La version choisie devient un nouveau brouillon. La commande publiée sur Discord reste inchangée."
        : "La version choisie devient un nouveau brouillon. L’historique et la commande publiée sur Discord restent conservés.",
      confirmLabel: "Restaurer en brouillon",
    });
    if (!confirmed) return;
    setBusy(true);
    await exchange(async () => {
      try {
        const restored = await api.request<WorkflowRecord>({
          action: "restoreWorkflowVersion",
          guildId,
          id: record.id,
          revision,
          expectedRevision: record.revision,
        });
        onRestored(restored);
        notify("Version restaurée en brouillon. Republiez explicitement pour changer la commande Discord.");
      } catch (failure) {
        setError(failureText(failure, HISTORY_UNAVAILABLE));
      } finally {
        setBusy(false);
      }
    });
  }

  const total = versions.data?.total ?? 0;
  const alert = error || (versions.isError ? failureText(versions.error, HISTORY_UNAVAILABLE) : "");
  return (
    <DialogFrame
      frameRef={sectionRef}
      title={`Historique de /${record.draft.name}`}
      line="Chaque sauvegarde conserve une version. Restaurer ne publie aucune action."
      closeLabel="Fermer l’historique"
      closeDisabled={busy}
      onClose={onClose}
      confirmation={dialog}
    >
      {loading && <p role="status">Chargement des versions…</p>}
      {alert && <p role="alert">{alert}</p>}
      <div className="history-versions">
        {shown.map((version) => (
          <article key={version.revision}>
            <div>
              <p>
                <strong>
                  {version.damaged ? `Version ${version.revision}` : `Version ${version.revision} · /${version.name}`}
                </strong>
              </p>
              <p>
                {version.damaged
                  ? DAMAGED_VERSION
                  : `${version.blocks} blocs · ${new Date(version.savedAt).toLocaleString("fr-FR")}`}
              </p>
              <small>{originNote(version)}</small>
            </div>
            {!version.damaged && (
              <div className="button-row">
                <button
                  type="button"
                  className="secondary"
                  disabled={busy}
                  onClick={() => void preview(version.revision)}
                >
                  {`Visualiser v${version.revision}`}
                </button>
                <button
                  type="button"
                  className="secondary"
                  disabled={busy}
                  onClick={() => void restore(version.revision)}
                >
                  {`Restaurer v${version.revision}`}
                </button>
              </div>
            )}
          </article>
        ))}
      </div>
      <div className="button-row spaced">
        <button type="button" className="secondary" disabled={busy || page === 1} onClick={() => setPage(page - 1)}>
          Précédent
        </button>
        <span>{`Page ${page} · ${total} version(s)`}</span>
        <button
          type="button"
          className="secondary"
          disabled={busy || loading || page * VERSIONS_PER_PAGE >= total}
          onClick={() => setPage(page + 1)}
        >
          Suivant
        </button>
      </div>
    </DialogFrame>
  );
}
