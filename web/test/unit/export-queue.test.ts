import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { starterWorkflow, type WorkflowDocument } from "@vorlane/model";
import { createExportQueue } from "../../src/editor/useDocumentExport";

const SAVED = (path: string) => `Export enregistré dans ${path}.`;
const FAILED = "Export impossible : le fichier n’a pas pu être enregistré.";

const named = (name: string): WorkflowDocument => ({ ...starterWorkflow(), name });

describe("the exports in the program", () => {
  let handed: string[];
  let notices: string[];
  const queue = () =>
    createExportQueue(
      (document) => handed.push(document.name),
      (text) => notices.push(text),
      1000,
    );

  beforeEach(() => {
    vi.useFakeTimers();
    handed = [];
    notices = [];
  });
  afterEach(() => vi.useRealTimers());

  it("hands each export over once the one before is told, and tells each", () => {
    const exports = queue();
    for (const name of ["a", "b", "c"]) exports.add(named(name));
    expect(handed).toEqual(["a"]);
    exports.told({ path: "/home/ana/a.json" });
    expect(handed).toEqual(["a", "b"]);
    exports.told({ failed: true });
    exports.told({ path: "/home/ana/c.json" });
    expect(handed).toEqual(["a", "b", "c"]);
    expect(notices).toEqual([SAVED("/home/ana/a.json"), FAILED, SAVED("/home/ana/c.json")]);
    exports.add(named("d"));
    expect(handed).toEqual(["a", "b", "c", "d"]);
  });

  it("tells an export that the program says nothing of as failed, and goes on with the next", () => {
    const exports = queue();
    exports.add(named("a"));
    exports.add(named("b"));
    vi.advanceTimersByTime(999);
    expect(handed).toEqual(["a"]);
    vi.advanceTimersByTime(1);
    expect(notices).toEqual([FAILED]);
    expect(handed).toEqual(["a", "b"]);
    exports.told({ path: "/home/ana/b.json" });
    vi.advanceTimersByTime(5000);
    expect(notices).toEqual([FAILED, SAVED("/home/ana/b.json")]);
  });

  it("tells an outcome that comes with nothing handed over, and hands over nothing once stopped", () => {
    const exports = queue();
    exports.told({ path: "/home/ana/x.json" });
    expect(notices).toEqual([SAVED("/home/ana/x.json")]);
    exports.add(named("a"));
    exports.add(named("b"));
    exports.stop();
    vi.advanceTimersByTime(5000);
    exports.told({ path: "/home/ana/a.json" });
    expect(handed).toEqual(["a"]);
    expect(notices).toEqual([SAVED("/home/ana/x.json"), SAVED("/home/ana/a.json")]);
  });
});
