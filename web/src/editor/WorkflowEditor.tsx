import { useCallback, useReducer, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ReactFlowProvider, type Connection, type EdgeChange, type NodeChange } from "@xyflow/react";
import {
  starterWorkflow,
  validateWorkflow,
  type CompositionRecord,
  type GuildData,
  type WorkflowDocument,
  type WorkflowInspection,
  type WorkflowRecord,
} from "@vorlane/model";
import { useApi } from "../api/ApiContext";
import { isDesktop } from "../api/bridge";
import { queryKeys } from "../api/queries";
import { useConfirm } from "../components/ConfirmDialog";
import { BlockLibrary } from "./BlockLibrary";
import { downloadDocument, readImportFile } from "./documentFile";
import { currentDocument, draftReducer, openDraft } from "./draft";
import { EDITOR_DIALOGS_AVAILABLE, EditorDialogs, type EditorDialog } from "./EditorDialogs";
import { EditorTopBar } from "./EditorTopBar";
import { FlowCanvas } from "./FlowCanvas";
import { paletteDropPoint, type CanvasEdge, type CanvasNode } from "./graph";
import { Inspector } from "./Inspector";
import type { PaletteKind } from "./palette";
import { BottomLine, PublicationPanel } from "./PublicationPanel";
import "@xyflow/react/dist/style.css";
import "./editor.css";

export type WorkflowEditorProps = {
  guildId: string;
  connected: boolean;
  initial: WorkflowRecord | undefined;
  onClose: () => void;
  notify: (text: string) => void;
  guilds: { id: string; name: string }[];
  onGuildChange: (guildId: string) => void;
};

const INVALID = "Workflow invalide.";
const IMPOSSIBLE = "Opération impossible.";
const SAVED = "Brouillon enregistré sur ce PC. Il n’est pas encore modifié dans Discord.";
const VALID = "Structure valide. La validation ne déclenche aucune action sur Discord.";
const DISABLED_COMMAND = "Réactivez cette commande avant de la publier.";

const messageOf = (failure: unknown, fallback: string) =>
  failure instanceof Error && failure.message ? failure.message : fallback;

/** The screen on which one slash command is drawn, checked, saved and published. */
export default function WorkflowEditor(props: WorkflowEditorProps) {
  return (
    <ReactFlowProvider>
      <EditorFrame {...props} />
    </ReactFlowProvider>
  );
}

function EditorFrame({ guildId, connected, initial, onClose, notify, guilds, onGuildChange }: WorkflowEditorProps) {
  const api = useApi();
  const queryClient = useQueryClient();
  const { confirm, dialog: confirmation } = useConfirm();
  const [draft, dispatch] = useReducer(draftReducer, initial, (record) => openDraft(record, starterWorkflow));
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const [inspection, setInspection] = useState<WorkflowInspection | null>(null);
  const [inspectionError, setInspectionError] = useState("");
  const [dialog, setDialog] = useState<EditorDialog>(null);
  const { record, dirty } = draft;

  const guildData = useQuery({
    queryKey: queryKeys.guildData(guildId),
    queryFn: () => api.request<GuildData>({ action: "guildData", guildId }),
    enabled: connected && guildId !== "",
  });

  const canSend = isDesktop && connected && guildId !== "" && !busy;

  /** Runs one busy operation at a time; a failure is notified with its message. */
  const operate = async (operation: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await operation();
    } catch (failure) {
      notify(messageOf(failure, IMPOSSIBLE));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const refreshList = () => queryClient.invalidateQueries({ queryKey: queryKeys.workflows(guildId) });

  const saveDraft = async (): Promise<WorkflowRecord> => {
    const document = validateWorkflow(currentDocument(draft));
    const saved = await api.request<WorkflowRecord>({
      action: "saveWorkflow",
      ...(record ? { expectedRevision: record.revision } : {}),
      guildId,
      ...(record ? { id: record.id } : {}),
      draft: document,
    });
    dispatch({ type: "saved", record: saved });
    void refreshList();
    return saved;
  };

  const inspect = async (id: string) => {
    setInspectionError("");
    const answer = await api.request<WorkflowInspection>({ action: "inspectWorkflow", guildId, id });
    setInspection(answer);
    return answer;
  };

  const save = () =>
    operate(async () => {
      await saveDraft();
      notify(SAVED);
    });

  const publish = () =>
    operate(async () => {
      const target = dirty || !record ? await saveDraft() : record;
      if (!target.enabled) throw new Error(DISABLED_COMMAND);
      const published = await api.request<WorkflowRecord>({ action: "publishWorkflow", guildId, id: target.id });
      dispatch({ type: "published", record: published });
      void refreshList();
      try {
        const answer = await inspect(published.id);
        const server = guilds.find((guild) => guild.id === guildId)?.name ?? "ce serveur";
        notify(
          answer.status === "registered"
            ? `Discord confirme /${answer.actualName} sur ${server}. Vous pouvez la tester dans Discord.`
            : "Publication envoyée ; consultez le résultat de la vérification Discord.",
        );
      } catch (failure) {
        const message = messageOf(failure, "Vérification Discord indisponible.");
        setInspectionError(message);
        notify(`Publication enregistrée. ${message}`);
      }
    });

  const verify = () =>
    operate(async () => {
      if (!record) return;
      try {
        await inspect(record.id);
      } catch (failure) {
        const message = messageOf(failure, "Vérification impossible.");
        setInspectionError(message);
        notify(message);
      }
    });

  const preview = () => {
    try {
      setDialog({ kind: "preview", document: validateWorkflow(currentDocument(draft)) });
    } catch (failure) {
      notify(messageOf(failure, INVALID));
    }
  };

  const insertModel = (model: CompositionRecord) => {
    dispatch({ type: "inserted", model, id: crypto.randomUUID() });
    setDialog(null);
  };

  const restoreVersion = (restored: WorkflowRecord) => {
    dispatch({ type: "restored", record: restored });
    setInspection(null);
    setInspectionError("");
    setDialog(null);
    void refreshList();
  };

  const validate = () => {
    try {
      validateWorkflow(currentDocument(draft));
      dispatch({ type: "validated" });
      notify(VALID);
    } catch (failure) {
      notify(messageOf(failure, INVALID));
    }
  };

  const importFile = (file: File) =>
    operate(async () => {
      const document = await readImportFile(file);
      if (dirty) {
        const accepted = await confirm({
          title: "Remplacer le brouillon ?",
          description: "L’import remplace les blocs du brouillon ouvert. La version publiée reste conservée.",
          confirmLabel: "Importer",
        });
        if (!accepted) return;
      }
      dispatch({ type: "imported", document });
    });

  const close = async () => {
    if (dirty) {
      const accepted = await confirm({
        title: "Fermer ce brouillon ?",
        description: "Les changements qui ne sont pas enregistrés seront perdus. La version publiée reste conservée.",
        confirmLabel: "Fermer sans enregistrer",
        danger: true,
      });
      if (!accepted) return;
    }
    onClose();
  };

  const onNodesChange = useCallback(
    (changes: NodeChange<CanvasNode>[]) => dispatch({ type: "nodesChanged", changes }),
    [],
  );
  const onEdgesChange = useCallback(
    (changes: EdgeChange<CanvasEdge>[]) => dispatch({ type: "edgesChanged", changes }),
    [],
  );
  const onConnect = useCallback(
    (connection: Connection) => dispatch({ type: "connected", connection, id: crypto.randomUUID() }),
    [],
  );
  const onSelect = useCallback((nodeId: string) => dispatch({ type: "selected", nodeId }), []);
  const onDropBlock = useCallback(
    (kind: PaletteKind, position: { x: number; y: number }) =>
      dispatch({ type: "added", kind, position, id: crypto.randomUUID() }),
    [],
  );
  const nodeCount = draft.nodes.length;
  const onAdd = useCallback(
    (kind: PaletteKind) => dispatch({ type: "added", kind, position: paletteDropPoint(nodeCount), id: crypto.randomUUID() }),
    [nodeCount],
  );
  const onName = useCallback((name: string) => dispatch({ type: "renamed", name }), []);
  const onDescription = useCallback((description: string) => dispatch({ type: "described", description }), []);
  const onUpdate = useCallback(
    (nodeId: string, patch: Record<string, unknown>) => dispatch({ type: "updated", nodeId, patch }),
    [],
  );
  const onRemove = useCallback((nodeId: string) => dispatch({ type: "removed", nodeId }), []);

  return (
    <>
      <fieldset className="workflow-vorlane" disabled={busy}>
        <EditorTopBar
          name={draft.name}
          dirty={dirty}
          record={record}
          busy={busy}
          valid={draft.valid}
          canSend={canSend}
          canOpenLibrary={EDITOR_DIALOGS_AVAILABLE && connected && guildId !== "" && !busy}
          canOpenHistory={EDITOR_DIALOGS_AVAILABLE && record !== undefined && isDesktop && connected && !busy}
          canPreview={EDITOR_DIALOGS_AVAILABLE}
          onLibrary={() => setDialog({ kind: "library" })}
          onHistory={() => setDialog({ kind: "history" })}
          onPreview={preview}
          onBack={close}
          onExport={() => downloadDocument(currentDocument(draft))}
          onImport={importFile}
          onValidate={validate}
          onSave={save}
          onPublish={publish}
        />
        <PublicationPanel
          guildId={guildId}
          guilds={guilds}
          connected={connected}
          record={record}
          busy={busy}
          inspection={inspection}
          inspectionError={inspectionError}
          onGuildChange={onGuildChange}
          onVerify={verify}
        />
        <div className="vorlane-body">
          <BlockLibrary nodeCount={nodeCount} busy={busy} onAdd={onAdd} />
          <FlowCanvas
            nodes={draft.nodes}
            edges={draft.edges}
            busy={busy}
            onNodesChange={onNodesChange}
            onEdgesChange={onEdgesChange}
            onConnect={onConnect}
            onSelect={onSelect}
            onDropBlock={onDropBlock}
          />
          <Inspector
            name={draft.name}
            description={draft.description}
            block={draft.nodes.find((node) => node.id === draft.selectedId)}
            guild={guildData.data}
            onName={onName}
            onDescription={onDescription}
            onUpdate={onUpdate}
            onRemove={onRemove}
          />
        </div>
        <BottomLine valid={draft.valid} record={record} connected={connected} />
      </fieldset>
      <EditorDialogs
        dialog={dialog}
        guildId={guildId}
        record={record}
        dirty={dirty}
        notify={notify}
        capture={() => currentDocument(draft)}
        onInsert={insertModel}
        onRestored={restoreVersion}
        onPreview={(document: WorkflowDocument) => setDialog({ kind: "preview", document })}
        onClose={() => setDialog(null)}
      />
      {confirmation}
    </>
  );
}
