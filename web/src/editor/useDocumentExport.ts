import { useCallback } from "react";
import type { WorkflowDocument } from "@vorlane/model";
import { isDesktop, listenNative } from "../api/bridge";
import { useShellNotice } from "../shell/shellNotice";
import { downloadDocument, exportNotice, type DownloadOutcome } from "./documentFile";

/** How long the program may take to tell an export's outcome before the export counts as failed. */
export const EXPORT_WORD_LIMIT_MS = 30000;

type Notify = (text: string) => void;

export type ExportQueue = {
  /** Hands the document over now, or once the exports before it are told; `notify` tells its outcome. */
  add(document: WorkflowDocument, notify: Notify): void;
  /** The program's word on the download from the address `source`: notified to that export alone. */
  told(outcome: DownloadOutcome): void;
};

/**
 * Exports in the program, one at a time. The page hands a file over by a navigation to it, and a
 * navigation that starts before the program has taken up the last one cancels that one: it would be
 * neither written nor told. So each export is handed over once the program has told the outcome of
 * the one before, or has said nothing for `limitMs`, which is notified as a failure. The program tells
 * each outcome with the address handed over (`handOver` gives it), so that an outcome told after that
 * limit is its own export's, never the next one's.
 */
export function createExportQueue(
  handOver: (document: WorkflowDocument) => string,
  limitMs = EXPORT_WORD_LIMIT_MS,
): ExportQueue {
  const waiting: { document: WorkflowDocument; notify: Notify }[] = [];
  const untold = new Map<string, Notify>();
  let awaited: { source: string; timer: ReturnType<typeof setTimeout> } | undefined;

  const next = () => {
    awaited = undefined;
    const exported = waiting.shift();
    if (!exported) return;
    const source = handOver(exported.document);
    untold.set(source, exported.notify);
    const timer = setTimeout(() => {
      exported.notify(exportNotice({ failed: true }));
      next();
    }, limitMs);
    awaited = { source, timer };
  };

  return {
    add(document, notify) {
      waiting.push({ document, notify });
      if (awaited === undefined) next();
    },
    told(outcome) {
      const source = typeof outcome.source === "string" ? outcome.source : "";
      const notify = untold.get(source);
      if (!notify) return;
      untold.delete(source);
      notify(exportNotice(outcome));
      if (awaited?.source !== source) return;
      clearTimeout(awaited.timer);
      next();
    },
  };
}

/**
 * The page's one export queue in the program, made on the first export. It outlives the editor: leaving
 * the editor neither drops a queued export nor its notice.
 */
let pageExports: ExportQueue | undefined;

function programExports(): ExportQueue {
  if (!pageExports) {
    const exports = createExportQueue(downloadDocument);
    listenNative("download-finished", (outcome) => exports.told((outcome ?? {}) as DownloadOutcome));
    pageExports = exports;
  }
  return pageExports;
}

/**
 * The editor's export: in the program, queued and each outcome notified as the program tells it, on the
 * screen the user is on by then; in a plain browser, which tells nothing, handed over at once.
 */
export function useDocumentExport(): (document: WorkflowDocument) => void {
  const notify = useShellNotice();
  return useCallback(
    (document: WorkflowDocument) => {
      if (isDesktop) programExports().add(document, notify);
      else downloadDocument(document);
    },
    [notify],
  );
}
