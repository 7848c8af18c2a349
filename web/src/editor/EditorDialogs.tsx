import type { CompositionRecord, WorkflowDocument, WorkflowRecord } from "@vorlane/model";

/** The dialog open over the editor: the preview of a document, the model library or the history. */
export type EditorDialog = { kind: "preview"; document: WorkflowDocument } | { kind: "library" } | { kind: "history" } | null;

/** Whether the preview, the model library and the version history can be opened yet. */
export const EDITOR_DIALOGS_AVAILABLE = false;

export type EditorDialogsProps = {
  dialog: EditorDialog;
  guildId: string;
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
};

/** The dialogs that open over the editor. */
export function EditorDialogs(props: EditorDialogsProps) {
  void props;
  return null;
}
