import type { CompositionRecord, GuildData, WorkflowDocument, WorkflowRecord } from "@vorlane/model";
import { CompositionLibrary } from "./history/CompositionLibrary";
import { HistoryDialog } from "./history/HistoryDialog";
import { PreviewPanel } from "./preview/PreviewPanel";

/** The dialog open over the editor: the preview of a document, the model library or the history. */
export type EditorDialog =
  { kind: "preview"; document: WorkflowDocument } | { kind: "library" } | { kind: "history" } | null;

export type EditorDialogsProps = {
  dialog: EditorDialog;
  guildId: string;
  /** The server's channels and roles, for the preview. */
  resources: GuildData | undefined;
  record: WorkflowRecord | undefined;
  dirty: boolean;
  notify: (text: string) => void;
  /** The editor's current document, unvalidated. */
  capture: () => WorkflowDocument;
  /** Adds a reusable model to the command as a frozen reusable block. */
  onInsert: (model: CompositionRecord) => void;
  /** Loads a restored version as the command's draft. */
  onRestored: (record: WorkflowRecord) => void;
  /** Opens the preview on a document. */
  onPreview: (document: WorkflowDocument) => void;
  onClose: () => void;
  /** Runs a dialog's save (a restored version, a stored model) as one of the editor's exchanges. */
  exchange: (work: () => Promise<void>) => Promise<void>;
  /** Such an exchange runs. */
  exchanging: boolean;
};

/** The dialogs that open over the editor. */
export function EditorDialogs(props: EditorDialogsProps) {
  const { dialog, guildId, resources, record, dirty, notify, exchanging, ...actions } = props;
  switch (dialog?.kind) {
    case "preview":
      return <PreviewPanel draft={dialog.document} resources={resources} onClose={actions.onClose} />;
    case "library":
      return (
        <CompositionLibrary
          guildId={guildId}
          capture={actions.capture}
          onInsert={actions.onInsert}
          onClose={actions.onClose}
          notify={notify}
          busy={exchanging}
          exchange={actions.exchange}
        />
      );
    case "history":
      return record ? (
        <HistoryDialog
          record={record}
          guildId={guildId}
          dirty={dirty}
          onClose={actions.onClose}
          onRestored={actions.onRestored}
          onPreview={actions.onPreview}
          notify={notify}
          exchange={actions.exchange}
        />
      ) : null;
    default:
      return null;
  }
}
