import { useCallback, useEffect, useRef } from "react";
import type { WorkflowDocument } from "@vorlane/model";
import { isDesktop, listenNative } from "../api/bridge";
import { downloadDocument, exportNotice, type DownloadOutcome } from "./documentFile";

/** How long the program may take to tell an export's outcome before the export counts as failed. */
export const EXPORT_WORD_LIMIT_MS = 30000;

export type ExportQueue = {
  /** Hands the document over now, or once the exports before it are told. */
  add(document: WorkflowDocument): void;
  /** The program's word on the export handed over last: notified, and the next one handed over. */
  told(outcome: DownloadOutcome): void;
  /** Drops the exports not handed over yet and stops waiting. */
  stop(): void;
};

/**
 * Exports in the program, one at a time. The page hands a file over by a navigation to it, and a
 * navigation that starts before the program has taken up the last one cancels that one: it would be
 * neither written nor told. So each export is handed over once the program has told the outcome of
 * the one before, or has said nothing for `limitMs`, which is notified as a failure.
 */
export function createExportQueue(
  handOver: (document: WorkflowDocument) => void,
  notify: (text: string) => void,
  limitMs = EXPORT_WORD_LIMIT_MS,
): ExportQueue {
  const waiting: WorkflowDocument[] = [];
  let awaited: ReturnType<typeof setTimeout> | undefined;

  const next = () => {
    awaited = undefined;
    const document = waiting.shift();
    if (!document) return;
    awaited = setTimeout(() => {
      notify(exportNotice({ failed: true }));
      next();
    }, limitMs);
    handOver(document);
  };

  return {
    add(document) {
      waiting.push(document);
      if (awaited === undefined) next();
    },
    told(outcome) {
      notify(exportNotice(outcome));
      if (awaited === undefined) return;
      clearTimeout(awaited);
      next();
    },
    stop() {
      waiting.length = 0;
      clearTimeout(awaited);
      awaited = undefined;
    },
  };
}

/**
 * The editor's export: in the program, queued and each outcome notified as the program tells it; in a
 * plain browser, which tells nothing, handed over at once.
 */
export function useDocumentExport(notify: (text: string) => void): (document: WorkflowDocument) => void {
  const queue = useRef<ExportQueue | undefined>(undefined);

  useEffect(() => {
    const exports = createExportQueue(downloadDocument, notify);
    queue.current = exports;
    const unlisten = listenNative("download-finished", (outcome) => exports.told((outcome ?? {}) as DownloadOutcome));
    return () => {
      unlisten();
      exports.stop();
      queue.current = undefined;
    };
  }, [notify]);

  return useCallback((document: WorkflowDocument) => {
    if (isDesktop && queue.current) queue.current.add(document);
    else downloadDocument(document);
  }, []);
}
