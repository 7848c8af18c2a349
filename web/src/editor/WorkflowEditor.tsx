import { useCallback, useReducer, useState, type Dispatch } from "react";
import { ReactFlowProvider, type Connection, type EdgeChange, type NodeChange } from "@xyflow/react";
import {
  starterWorkflow,
  validateWorkflow,
  type CompositionRecord,
  type WorkflowDocument,
  type WorkflowRecord,
} from "@vorlane/model";
import { isDesktop } from "../api/bridge";
import { useGuildData } from "../api/engineQueries";
import { useConfirm } from "../components/ConfirmDialog";
import { useBusyAction } from "../pages/useBusyAction";
import { useUnsavedWorkGuard, type LeaveQuestion } from "../shell/leaveGuard";
import { BlockLibrary } from "./BlockLibrary";
import { readImportFile } from "./documentFile";
import { currentDocument, draftReducer, openDraft, type DraftAction } from "./draft";
import { EditorDialogs, type EditorDialog } from "./EditorDialogs";
import { EditorTopBar } from "./EditorTopBar";
import { HISTORY_UNAVAILABLE } from "./history/HistoryDialog";
import { FlowCanvas } from "./FlowCanvas";
import { libraryDropPoint, paletteDropPoint, type CanvasEdge, type CanvasNode } from "./graph";
import { Inspector } from "./Inspector";
import type { PaletteKind } from "./palette";
import { BottomLine, PublicationPanel } from "./PublicationPanel";
import { failureText } from "./failureText";
import { useCanvasView } from "./useCanvasView";
import { useDocumentExport } from "./useDocumentExport";
import { usePublication } from "./usePublication";
import "@xyflow/react/dist/style.css";
import "./editor.css";

export type WorkflowEditorProps = {
  /** The command's server: the one a saved command is stored on, else the page's selection. */
  guildId: string;
  connected: boolean;
  initial: WorkflowRecord | undefined;
  onClose: () => void;
  notify: (text: string) => void;
  guilds: { id: string; name: string }[];
  onGuildChange: (guildId: string) => void;
  /** Told the server that a save stored the command on: from then on the command belongs to it. */
  onSavedTo: (guildId: string) => void;
};

const INVALID = "Workflow invalide.";
const CLOSE_DRAFT: LeaveQuestion = {
  title: "Fermer ce brouillon ?",
  description: "Les changements qui ne sont pas enregistrés seront perdus. La version publiée reste conservée.",
  confirmLabel: "Fermer sans enregistrer",
};
const VALID = "Structure valide. La validation ne déclenche aucune action sur Discord.";

/** The screen on which one slash command is drawn, checked, saved and published. */
export default function WorkflowEditor(props: WorkflowEditorProps) {
  return (
    <ReactFlowProvider>
      <EditorFrame {...props} />
    </ReactFlowProvider>
  );
}

/** The canvas callbacks: each hands one change to the draft. */
function useCanvasHandlers(dispatch: Dispatch<DraftAction>, nodeCount: number) {
  const view = useCanvasView();
  return {
    onNodesChange: useCallback(
      (changes: NodeChange<CanvasNode>[]) => dispatch({ type: "nodesChanged", changes }),
      [dispatch],
    ),
    onEdgesChange: useCallback(
      (changes: EdgeChange<CanvasEdge>[]) => dispatch({ type: "edgesChanged", changes }),
      [dispatch],
    ),
    onConnect: useCallback(
      (connection: Connection) => dispatch({ type: "connected", connection, id: crypto.randomUUID() }),
      [dispatch],
    ),
    onSelect: useCallback((nodeId: string) => dispatch({ type: "selected", nodeId }), [dispatch]),
    onDropBlock: useCallback(
      (kind: PaletteKind, position: { x: number; y: number }) =>
        dispatch({ type: "added", kind, position, id: crypto.randomUUID() }),
      [dispatch],
    ),
    onAdd: useCallback(
      (kind: PaletteKind) => {
        const id = crypto.randomUUID();
        const position = paletteDropPoint(nodeCount);
        dispatch({ type: "added", kind, position, id });
        view.reveal(position);
      },
      [dispatch, nodeCount, view],
    ),
    onName: useCallback((name: string) => dispatch({ type: "renamed", name }), [dispatch]),
    onDescription: useCallback((description: string) => dispatch({ type: "described", description }), [dispatch]),
    onUpdate: useCallback(
      (nodeId: string, patch: Record<string, unknown>) => dispatch({ type: "updated", nodeId, patch }),
      [dispatch],
    ),
    onRemove: useCallback((nodeId: string) => dispatch({ type: "removed", nodeId }), [dispatch]),
  };
}

function EditorFrame(props: WorkflowEditorProps) {
  const { guildId, connected, initial, onClose, notify, guilds, onGuildChange, onSavedTo } = props;
  const questions = useConfirm();
  const { confirm, dialog: confirmation } = questions;
  const [draft, dispatch] = useReducer(draftReducer, initial, (record) => openDraft(record, starterWorkflow));
  const [dialog, setDialog] = useState<EditorDialog>(null);
  const [fitRequest, setFitRequest] = useState(0);
  const publication = usePublication({ draft, dispatch, guildId, guilds, notify, onSavedTo });
  const handlers = useCanvasHandlers(dispatch, draft.nodes.length);
  const view = useCanvasView();
  const { record, dirty } = draft;
  const { busy, saving, settled } = publication;
  // A version restored from the history, or a model stored from the library, is saved as the draft is.
  const { busy: storing, run: exchange, settled: stored } = useBusyAction(notify, HISTORY_UNAVAILABLE);

  const guildData = useGuildData(guildId, connected);

  // The program writes an exported file itself and says where it went.
  const exportDocument = useDocumentExport();

  /** The current document once validated; a failure is notified and answers nothing. */
  const validated = (): WorkflowDocument | undefined => {
    try {
      return validateWorkflow(currentDocument(draft));
    } catch (failure) {
      notify(failureText(failure, INVALID));
      return undefined;
    }
  };

  const validate = () => {
    if (!validated()) return;
    dispatch({ type: "validated" });
    notify(VALID);
  };

  const preview = () => {
    const document = validated();
    if (document) setDialog({ kind: "preview", document });
  };

  const importFile = (file: File) =>
    publication.operate(async () => {
      const document = await readImportFile(file);
      const replace =
        !dirty ||
        (await confirm({
          title: "Remplacer le brouillon ?",
          description: "L’import remplace les blocs du brouillon ouvert. La version publiée reste conservée.",
          confirmLabel: "Importer",
        }));
      if (replace) dispatch({ type: "imported", document });
    });

  // A running save, publication, restoration or storing of a model is waited for before the draft is left.
  const exchangesSettled = useCallback(async () => {
    await settled();
    await stored();
  }, [settled, stored]);
  // Every way out (the back button, another page, another bot, the history, quitting) asks the same way.
  const mayLeave = useUnsavedWorkGuard({
    dirty,
    busy: saving || storing,
    settled: exchangesSettled,
    questions,
    question: CLOSE_DRAFT,
  });

  const close = async () => {
    if (await mayLeave()) onClose();
  };

  const insertModel = (model: CompositionRecord) => {
    dispatch({ type: "inserted", model, id: crypto.randomUUID() });
    setDialog(null);
    view.reveal(libraryDropPoint(draft.nodes.length));
  };

  const restoreVersion = (restored: WorkflowRecord) => {
    dispatch({ type: "restored", record: restored });
    publication.forgetInspection();
    setDialog(null);
    setFitRequest((request) => request + 1);
    void publication.refreshList();
  };

  return (
    <>
      <fieldset className="workflow-vorlane" disabled={busy}>
        <EditorTopBar
          name={draft.name}
          dirty={dirty}
          record={record}
          busy={busy}
          valid={draft.valid}
          canSend={isDesktop && connected && guildId !== "" && !busy}
          canOpenLibrary={connected && guildId !== "" && !busy}
          canOpenHistory={record !== undefined && isDesktop && connected && !busy}
          onLibrary={() => setDialog({ kind: "library" })}
          onHistory={() => setDialog({ kind: "history" })}
          onPreview={preview}
          onBack={close}
          onExport={() => exportDocument(currentDocument(draft))}
          onImport={importFile}
          onValidate={validate}
          onSave={publication.save}
          onPublish={publication.publish}
        />
        <PublicationPanel
          guildId={guildId}
          guilds={guilds}
          connected={connected}
          record={record}
          busy={busy}
          inspection={publication.inspection}
          inspectionError={publication.inspectionError}
          onGuildChange={onGuildChange}
          onVerify={publication.verify}
        />
        <div className="vorlane-body">
          <BlockLibrary nodeCount={draft.nodes.length} busy={busy} onAdd={handlers.onAdd} />
          <FlowCanvas
            nodes={draft.nodes}
            edges={draft.edges}
            busy={busy}
            removalKeys={!busy}
            fitRequest={fitRequest}
            onNodesChange={handlers.onNodesChange}
            onEdgesChange={handlers.onEdgesChange}
            onConnect={handlers.onConnect}
            onSelect={handlers.onSelect}
            onDropBlock={handlers.onDropBlock}
          />
          <Inspector
            name={draft.name}
            description={draft.description}
            block={draft.nodes.find((node) => node.id === draft.selectedId)}
            guild={guildData.data}
            onName={handlers.onName}
            onDescription={handlers.onDescription}
            onUpdate={handlers.onUpdate}
            onRemove={handlers.onRemove}
          />
        </div>
        <BottomLine valid={draft.valid} record={record} connected={connected} />
      </fieldset>
      <EditorDialogs
        dialog={dialog}
        guildId={guildId}
        resources={guildData.data}
        record={record}
        dirty={dirty}
        notify={notify}
        capture={() => currentDocument(draft)}
        onInsert={insertModel}
        onRestored={restoreVersion}
        onPreview={(document) => setDialog({ kind: "preview", document })}
        onClose={() => setDialog(null)}
        exchanging={storing}
        exchange={exchange}
      />
      {confirmation}
    </>
  );
}
