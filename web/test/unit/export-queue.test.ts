import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { starterWorkflow, type WorkflowDocument } from "@vorlane/model";
import type { DownloadOutcome } from "../../src/editor/documentFile";
import { createExportQueue } from "../../src/editor/useDocumentExport";

const SAVED = (path: string) => `Export enregistré dans ${path}.`;
const FAILED = "Export impossible : le fichier n’a pas pu être enregistré.";

const named = (name: string): WorkflowDocument => ({ ...starterWorkflow(), name });

describe("the exports in the program", () => {
  let handed: string[];
  let notices: string[];
  const notify = (text: string) => notices.push(text);
  // Each export is handed over from an address of its own, as the page makes one for each.
  const queue = () =>
    createExportQueue((document) => {
      handed.push(document.name);
      return `blob:${handed.length}`;
    }, 1000);
  const told = (source: number, outcome: DownloadOutcome) => ({ ...outcome, source: `blob:${source}` });

  beforeEach(() => {
    vi.useFakeTimers();
    handed = [];
    notices = [];
  });
  afterEach(() => vi.useRealTimers());

  it("hands each export over once the one before is told, and tells each", () => {
    const exports = queue();
    for (const name of ["a", "b", "c"]) exports.add(named(name), notify);
    expect(handed).toEqual(["a"]);
    exports.told(told(1, { path: "/home/ana/a.json" }));
    expect(handed).toEqual(["a", "b"]);
    exports.told(told(2, { failed: true }));
    exports.told(told(3, { path: "/home/ana/c.json" }));
    expect(handed).toEqual(["a", "b", "c"]);
    expect(notices).toEqual([SAVED("/home/ana/a.json"), FAILED, SAVED("/home/ana/c.json")]);
    exports.add(named("d"), notify);
    expect(handed).toEqual(["a", "b", "c", "d"]);
  });

  it("tells an export that the program says nothing of as failed, and goes on with the next", () => {
    const exports = queue();
    exports.add(named("a"), notify);
    exports.add(named("b"), notify);
    vi.advanceTimersByTime(999);
    expect(handed).toEqual(["a"]);
    vi.advanceTimersByTime(1);
    expect(notices).toEqual([FAILED]);
    expect(handed).toEqual(["a", "b"]);
    exports.told(told(2, { path: "/home/ana/b.json" }));
    vi.advanceTimersByTime(5000);
    expect(notices).toEqual([FAILED, SAVED("/home/ana/b.json")]);
  });

  it("takes an outcome told after the limit as its own export's, never as the next one's", () => {
    const exports = queue();
    for (const name of ["a", "b", "c"]) exports.add(named(name), notify);
    vi.advanceTimersByTime(1000);
    expect(handed).toEqual(["a", "b"]);
    exports.told(told(1, { path: "/home/ana/a.json" }));
    expect(handed).toEqual(["a", "b"]);
    exports.told(told(2, { path: "/home/ana/b (1).json" }));
    expect(handed).toEqual(["a", "b", "c"]);
    exports.told(told(3, { path: "/home/ana/c.json" }));
    expect(notices).toEqual([
      FAILED,
      SAVED("/home/ana/a.json"),
      SAVED("/home/ana/b (1).json"),
      SAVED("/home/ana/c.json"),
    ]);
  });

  it("tells each outcome once, only to the export it belongs to", () => {
    const exports = queue();
    const other: string[] = [];
    exports.add(named("a"), notify);
    exports.add(named("b"), (text) => other.push(text));
    exports.told(told(9, { path: "/home/ana/x.json" }));
    exports.told({ path: "/home/ana/y.json" });
    expect(handed).toEqual(["a"]);
    exports.told(told(1, { path: "/home/ana/a.json" }));
    exports.told(told(1, { path: "/home/ana/a.json" }));
    exports.told(told(2, { failed: true }));
    expect(notices).toEqual([SAVED("/home/ana/a.json")]);
    expect(other).toEqual([FAILED]);
  });
});
