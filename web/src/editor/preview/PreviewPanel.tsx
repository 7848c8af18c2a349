import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import type { GuildData, SlashOption, WorkflowDocument } from "@vorlane/model";
import { translate } from "../../i18n/language";
import { enabledControls, useDialogLayer } from "../../components/dialogLayer";
import { PreviewChannel } from "./PreviewChannel";
import { PreviewSession } from "./PreviewSession";
import { PreviewTestContext } from "./PreviewTestContext";
import "./preview.css";

export type PreviewPanelProps = {
  /** The validated document to simulate. */
  draft: WorkflowDocument;
  resources: GuildData | undefined;
  onClose: () => void;
};

/** The trigger's options; a stored version that lost its trigger has none. */
function optionsOf(draft: WorkflowDocument): SlashOption[] {
  const trigger = draft.nodes.find((node) => node.kind === "slash");
  return trigger?.kind === "slash" ? (trigger.data.options ?? []) : [];
}

/** The interactive simulation of a command, as a modal overlay over the editor. */
export function PreviewPanel({ draft, resources, onClose }: PreviewPanelProps) {
  const [session] = useState(() => new PreviewSession(draft, resources));
  const state = useSyncExternalStore(session.subscribe, session.getState);
  const overlayRef = useRef<HTMLDivElement>(null);

  const triggerOptions = useMemo(() => optionsOf(draft), [draft]);
  const run = useCallback(() => void session.run(draft, resources), [session, draft, resources]);

  const close = () => {
    session.stop();
    onClose();
  };

  useEffect(() => {
    session.open();
    return () => session.close();
  }, [session]);
  useDialogLayer(overlayRef, { focusables: enabledControls, onEscape: close });

  // Drawn at the end of the document, over the whole window, sidebar included.
  return createPortal(
    <div
      ref={overlayRef}
      className="preview-overlay"
      role="dialog"
      aria-modal="true"
      aria-label={translate("Aperçu interactif")}
      tabIndex={-1}
    >
      <div className="preview-panel">
        <header>
          <div>
            <h2>
              {translate("Visualiser /")}
              {draft.name}
            </h2>
            <p>{translate("Simulation locale · aucune action Discord · données d’essai isolées")}</p>
          </div>
          <button type="button" className="text-button" onClick={close}>
            {translate("Fermer l’aperçu")}
          </button>
        </header>
        <div className="preview-layout">
          <PreviewTestContext
            session={session}
            running={state.running}
            stepMode={state.stepMode}
            waitingForStep={state.waitingForStep}
            channelId={state.channelId}
            roles={state.roles}
            options={state.options}
            seed={state.seed}
            triggerOptions={triggerOptions}
            resources={resources}
            onRun={run}
          />
          <PreviewChannel session={session} state={state} resources={resources} />
        </div>
      </div>
    </div>,
    document.body,
  );
}
