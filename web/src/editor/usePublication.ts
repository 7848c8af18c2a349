import { useState, type Dispatch } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { validateWorkflow, type WorkflowInspection, type WorkflowRecord } from "@vorlane/model";
import { useApi } from "../api/ApiContext";
import { queryKeys } from "../api/queries";
import { useBusyAction } from "../pages/useBusyAction";
import { currentDocument, type Draft, type DraftAction } from "./draft";
import { failureText } from "./failureText";

const IMPOSSIBLE = "Opération impossible.";
const SAVED = "Brouillon enregistré sur ce PC. Il n’est pas encore modifié dans Discord.";
const DISABLED_COMMAND = "Réactivez cette commande avant de la publier.";

type PublicationContext = {
  draft: Draft;
  dispatch: Dispatch<DraftAction>;
  guildId: string;
  guilds: { id: string; name: string }[];
  notify: (text: string) => void;
  /** Told the server that a save stored the command on: from then on the command belongs to it. */
  onSavedTo: (guildId: string) => void;
};

/**
 * The editor's exchanges with the bot engine: saving the draft, publishing it, checking it on Discord,
 * each one at a time under the busy flag; a failure is notified and ends the operation. Saving and
 * publishing change what the engine stores: `saving` and `settled` follow those alone.
 */
export function usePublication({ draft, dispatch, guildId, guilds, notify, onSavedTo }: PublicationContext) {
  const api = useApi();
  const queryClient = useQueryClient();
  const { busy: saving, run: send, settled } = useBusyAction(notify, IMPOSSIBLE);
  const { busy: checking, run: operate } = useBusyAction(notify, IMPOSSIBLE);
  const [inspection, setInspection] = useState<WorkflowInspection | null>(null);
  const [inspectionError, setInspectionError] = useState("");
  const { record, dirty } = draft;

  const refreshList = () => queryClient.invalidateQueries({ queryKey: queryKeys.workflows(guildId) });

  const saveDraft = async (): Promise<WorkflowRecord> => {
    const sent = currentDocument(draft);
    const saved = await api.request<WorkflowRecord>({
      action: "saveWorkflow",
      ...(record ? { expectedRevision: record.revision } : {}),
      guildId,
      ...(record ? { id: record.id } : {}),
      draft: validateWorkflow(sent),
    });
    onSavedTo(guildId);
    dispatch({ type: "saved", record: saved, document: sent });
    void refreshList();
    return saved;
  };

  const inspect = async (id: string) => {
    setInspectionError("");
    const answer = await api.request<WorkflowInspection>({ action: "inspectWorkflow", guildId, id });
    setInspection(answer);
    return answer;
  };

  const inspectAfterPublishing = async (id: string) => {
    try {
      const answer = await inspect(id);
      const server = guilds.find((guild) => guild.id === guildId)?.name ?? "ce serveur";
      notify(
        answer.status === "registered"
          ? `Discord confirme /${answer.actualName} sur ${server}. Vous pouvez la tester dans Discord.`
          : "Publication envoyée ; consultez le résultat de la vérification Discord.",
      );
    } catch (failure) {
      const message = failureText(failure, "Vérification Discord indisponible.");
      setInspectionError(message);
      notify(`Publication enregistrée. ${message}`);
    }
  };

  return {
    busy: saving || checking,
    /** A save or a publication is on its way. */
    saving,
    /** Answers once the running save or publication, if any, has ended and the editor shows its outcome. */
    settled,
    inspection,
    inspectionError,
    /** Runs an operation that stores nothing in the engine (an import) under the busy flag. */
    operate,
    refreshList,
    save: () =>
      send(async () => {
        await saveDraft();
        notify(SAVED);
      }),
    /** Saves first when the draft changed or was never saved, then publishes and checks on Discord. */
    publish: () =>
      send(async () => {
        const target = dirty || !record ? await saveDraft() : record;
        if (!target.enabled) throw new Error(DISABLED_COMMAND);
        const published = await api.request<WorkflowRecord>({ action: "publishWorkflow", guildId, id: target.id });
        dispatch({ type: "published", record: published });
        void refreshList();
        await inspectAfterPublishing(published.id);
      }),
    verify: () =>
      operate(async () => {
        if (!record) return;
        try {
          await inspect(record.id);
        } catch (failure) {
          const message = failureText(failure, "Vérification impossible.");
          setInspectionError(message);
          notify(message);
        }
      }),
    /** Forgets the last inspection, as when another version becomes the draft. */
    forgetInspection: () => {
      setInspection(null);
      setInspectionError("");
    },
  };
}
