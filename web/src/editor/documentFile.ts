import { validateWorkflow, type WorkflowDocument } from "@vorlane/model";
import { readJsonFile } from "../files/jsonFile";

export const IMPORT_LIMIT_BYTES = 262144;
export const IMPORT_TOO_LARGE = "Fichier trop volumineux (256 Ko).";

/** The export file's name: the command's name, or "commande" without one. */
export function exportFileName(document: WorkflowDocument): string {
  return `${document.name || "commande"}.json`;
}

/** The export file's text: two-space indentation, keys in the order the document holds them. */
export function exportText(document: WorkflowDocument): string {
  return JSON.stringify(document, null, 2);
}

/** Hands the document to the browser as a download; answers the address handed over. */
export function downloadDocument(document: WorkflowDocument): string {
  const url = URL.createObjectURL(new Blob([exportText(document)], { type: "application/json" }));
  const link = window.document.createElement("a");
  link.href = url;
  link.download = exportFileName(document);
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
  return url;
}

/**
 * The program's word on a file that the page handed over from the address `source`: where it was
 * written, or that it failed.
 */
export type DownloadOutcome = { path?: unknown; failed?: unknown; source?: unknown };

/** The notification for an export once the program has written its file, or could not. */
export function exportNotice(outcome: DownloadOutcome): string {
  return typeof outcome.path === "string" && outcome.failed !== true
    ? `Export enregistré dans ${outcome.path}.`
    : "Export impossible : le fichier n’a pas pu être enregistré.";
}

/** Reads an import file (see `readJsonFile`), then validates it; fails with the reader's or the validation's message. */
export async function readImportFile(file: Blob): Promise<WorkflowDocument> {
  return validateWorkflow(await readJsonFile(file, { maxBytes: IMPORT_LIMIT_BYTES, tooLarge: IMPORT_TOO_LARGE }));
}
