import { useEffect, useState, type ComponentType } from "react";
import type { WorkflowEditorProps } from "../editor/WorkflowEditor";

type Editor = ComponentType<WorkflowEditorProps>;

// The editor and its stylesheet come in a chunk of their own, fetched the first time an editor is
// opened and kept afterwards.
let loading: Promise<Editor> | null = null;
let loaded: Editor | null = null;

function loadEditor(): Promise<Editor> {
  loading ??= import("../editor/WorkflowEditor").then(
    (module) => (loaded = module.default),
    (failure: unknown) => {
      loading = null;
      throw failure;
    },
  );
  return loading;
}

/**
 * The editor component once its chunk has arrived, nothing before; the fetch starts when `wanted`
 * becomes true. (Loaded by hand rather than through a suspending component, so that the editor shows
 * as soon as it has arrived instead of after the minimum time a suspense fallback stays up.)
 */
export function useEditorModule(wanted: boolean, onFailure: (failure: unknown) => void): Editor | null {
  const [editor, setEditor] = useState<Editor | null>(() => loaded);
  useEffect(() => {
    if (!wanted || editor) return;
    let live = true;
    loadEditor().then(
      (component) => live && setEditor(() => component),
      (failure: unknown) => live && onFailure(failure),
    );
    return () => {
      live = false;
    };
  }, [wanted, editor, onFailure]);
  return editor;
}
