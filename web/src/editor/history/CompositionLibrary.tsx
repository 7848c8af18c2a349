import { useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { NAME_MAX_LENGTH, validateWorkflow, type CompositionRecord } from "@vorlane/model";
import { useApi } from "../../api/ApiContext";
import { queryKeys } from "../../api/queries";
import { useConfirm } from "../../components/ConfirmDialog";
import { enabledControls, useDialogLayer } from "../../components/dialogLayer";
import { failureText } from "../failureText";
import { DialogFrame } from "./DialogFrame";

export type CompositionLibraryProps = {
  guildId: string;
  /** The editor's current document. */
  capture: () => unknown;
  onInsert: (model: CompositionRecord) => void;
  onClose: () => void;
  notify: (text: string) => void;
  /** One of the editor's exchanges runs: a model being stored. */
  busy: boolean;
  /** Runs the storing of a model as one of the editor's exchanges, which a way out of the editor waits for. */
  exchange: (work: () => Promise<void>) => Promise<void>;
};

/** The reusable models stored for the bot and the server: store the open command as one, or insert one. */
export function CompositionLibrary(props: CompositionLibraryProps) {
  const { guildId, capture, onInsert, onClose, notify, busy, exchange } = props;
  const api = useApi();
  const queryClient = useQueryClient();
  const { confirm, dialog } = useConfirm();
  const [name, setName] = useState("Mon bloc réutilisable");
  const sectionRef = useRef<HTMLElement>(null);

  const models = useQuery({
    queryKey: queryKeys.compositions(guildId),
    queryFn: () => api.request<CompositionRecord[]>({ action: "listCompositions", guildId }),
  });

  useDialogLayer(sectionRef, { focusables: enabledControls });

  async function store(model?: CompositionRecord) {
    if (
      model &&
      !(await confirm({
        title: "Mettre à jour ce modèle ?",
        description:
          "Le workflow ouvert remplacera ce modèle. Les copies déjà insérées dans les commandes restent inchangées.",
        confirmLabel: "Mettre à jour",
      }))
    ) {
      return;
    }
    await exchange(async () => {
      try {
        const document = validateWorkflow(capture());
        await api.request({ action: "saveComposition", guildId, name, document, ...(model ? { id: model.id } : {}) });
        void queryClient.invalidateQueries({ queryKey: queryKeys.compositions(guildId) });
        notify("Modèle réutilisable enregistré. Aucun changement publié.");
      } catch (failure) {
        notify(failureText(failure, "Modèle invalide."));
      }
    });
  }

  const insert = (model: CompositionRecord) => {
    onInsert(model);
    onClose();
  };

  const list = models.data ?? [];
  return (
    <DialogFrame
      frameRef={sectionRef}
      title="Blocs réutilisables"
      line="Une composition hérite du déclencheur parent. Les entrées et sorties se configurent dans ses propriétés."
      label="Bibliothèque de blocs réutilisables"
      closeLabel="Fermer la bibliothèque"
      onClose={onClose}
      confirmation={dialog}
    >
      <label className="field">
        <span>Nom du modèle</span>
        <input
          aria-label="Nom du modèle réutilisable"
          maxLength={NAME_MAX_LENGTH}
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
      </label>
      <button type="button" className="primary" disabled={busy} onClick={() => void store()}>
        Enregistrer ce workflow comme modèle
      </button>
      {models.isError && <p role="alert">{models.error.message}</p>}
      <div className="history-versions">
        {list.map((model) => (
          <article key={model.id}>
            <div>
              <p>
                <strong>{`${model.name} · v${model.revision}`}</strong>
              </p>
              <p>{`${model.document.nodes.length} blocs · ${new Date(model.updatedAt).toLocaleString()}`}</p>
            </div>
            <div className="button-row">
              <button type="button" className="secondary" disabled={busy} onClick={() => insert(model)}>
                {`Insérer ${model.name}`}
              </button>
              <button type="button" className="secondary" disabled={busy} onClick={() => void store(model)}>
                Mettre à jour
              </button>
            </div>
          </article>
        ))}
        {models.isSuccess && list.length === 0 && <p>Aucun modèle enregistré pour ce bot et ce serveur.</p>}
      </div>
    </DialogFrame>
  );
}
