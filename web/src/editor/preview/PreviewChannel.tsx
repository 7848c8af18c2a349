import { memo, type CSSProperties, type ReactNode } from "react";
import type { GuildData, TracePhase, Variables, WorkflowDocument } from "@vorlane/model";
import { DropdownSelect } from "../../components/DropdownSelect";
import { translate } from "../../i18n/language";
import { PRODUCT_INFO } from "../../shell/navigation";
import type { InteractionRequest, TranscriptEntry } from "./previewAdapter";
import { PreviewForm } from "./PreviewForm";
import { PreviewGraph } from "./PreviewGraph";
import type { PreviewSession, PreviewState, StepEntry } from "./PreviewSession";

const PHASE_LABELS = { enter: "Début", exit: "Terminé", error: "Erreur" } as const;

const StepButton = memo(function StepButton(props: {
  step: StepEntry;
  index: number;
  onShow: (index: number) => void;
}) {
  const { step, index, onShow } = props;
  return (
    <button type="button" className="text-button" onClick={() => onShow(index)}>
      {`${step.nodeId} · ${PHASE_LABELS[step.phase]}`}
    </button>
  );
});

/**
 * One variable's line of the JSON text, a block of its own: written again, and laid out again, only
 * when its value changes.
 */
const VariableLine = memo(function VariableLine(props: { name: string; value: string; last: boolean }) {
  return <span>{`  ${JSON.stringify(props.name)}: ${JSON.stringify(props.value)}${props.last ? "" : ","}\n`}</span>;
});

/**
 * The variables as JSON with two-space indentation, one line per variable, so that a step writes and
 * lays out again only the lines of the variables it changed, never the whole text.
 */
function VariablesText({ variables }: { variables: Variables }) {
  const names = Object.keys(variables);
  return (
    <pre aria-label="Variables de débogage">
      {names.length === 0 ? "{}" : "{\n"}
      {names.map((name, index) => (
        <VariableLine key={name} name={name} value={variables[name]!} last={index === names.length - 1} />
      ))}
      {names.length === 0 ? "" : "}"}
    </pre>
  );
}

type DebugProps = {
  graph: WorkflowDocument;
  phases: Readonly<Record<string, TracePhase>>;
  active: string | null;
  variables: Variables;
  steps: readonly StepEntry[];
  onShow: (index: number) => void;
};

const DebugPanel = memo(function DebugPanel({ graph, phases, active, variables, steps, onShow }: DebugProps) {
  return (
    <details className="debug-panel" open>
      <summary>Débogage visuel</summary>
      <PreviewGraph flow={graph} states={phases} active={active} />
      <div className="debug-details">
        <div>
          <strong>Variables de l’étape</strong>
          <VariablesText variables={variables} />
        </div>
        <div>
          <strong>Étapes exécutées</strong>
          <div className="debug-steps">
            {steps.map((step, index) => (
              <StepButton key={step.serial} step={step} index={index} onShow={onShow} />
            ))}
          </div>
        </div>
      </div>
    </details>
  );
});

/** One message of the bot, drawn as Discord draws it. */
function BotMessage({ children }: { children: ReactNode }) {
  return (
    <article className="preview-message">
      <div className="preview-avatar" aria-hidden="true">
        {PRODUCT_INFO.desktop.charAt(0)}
      </div>
      <div>
        <strong>{translate("Vorlane")}</strong>
        <small>{translate("APP · simulation")}</small>
        {children}
      </div>
    </article>
  );
}

const TranscriptMessage = memo(function TranscriptMessage({ entry }: { entry: TranscriptEntry }) {
  if (entry.title === undefined) {
    return (
      <BotMessage>
        <p>{entry.text}</p>
      </BotMessage>
    );
  }
  const style = entry.color ? ({ borderLeftColor: entry.color } as CSSProperties) : undefined;
  return (
    <BotMessage>
      <div className="preview-embed" style={style}>
        <h4>{entry.title}</h4>
        <p>{entry.text}</p>
      </div>
    </BotMessage>
  );
});

function PendingInteraction({
  request,
  onAnswer,
}: {
  request: InteractionRequest;
  onAnswer: (answer: string | Record<string, string>) => void;
}) {
  const { node } = request;
  if (node.kind === "form") return <PreviewForm node={node} onSubmit={onAnswer} />;
  const text = "text" in request ? request.text : "";
  if (node.kind === "menu") {
    return (
      <>
        <p>{text}</p>
        <DropdownSelect
          aria-label={translate("Menu simulé")}
          value=""
          onChange={(event) => onAnswer(event.target.value)}
        >
          <option value="" disabled>
            {translate("Choisir une option")}
          </option>
          {node.data.options.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </DropdownSelect>
      </>
    );
  }
  const buttons = node.data.buttons ?? [{ label: node.data.label, value: "continue", style: "primary" as const }];
  return (
    <>
      <p>{text}</p>
      <div className="preview-buttons">
        {buttons.map((button) => (
          <button
            key={button.value}
            type="button"
            className={`discord-button ${button.style}`}
            onClick={() => onAnswer(button.value)}
          >
            {button.label}
          </button>
        ))}
      </div>
    </>
  );
}

type TranscriptProps = Pick<PreviewState, "transcript" | "pending" | "error" | "running" | "visited"> & {
  onAnswer: (answer: string | Record<string, string>) => void;
};

/** The bot's messages, the block waiting for an answer, the run's failure and its path. */
const Transcript = memo(function Transcript({
  transcript,
  pending,
  error,
  running,
  visited,
  onAnswer,
}: TranscriptProps) {
  return (
    <div className="preview-transcript" aria-live="polite">
      {transcript.map((entry, index) => (
        <TranscriptMessage key={index} entry={entry} />
      ))}
      {pending && (
        <BotMessage key={`pending-${pending.node.id}`}>
          <PendingInteraction request={pending} onAnswer={onAnswer} />
        </BotMessage>
      )}
      {error && (
        <div className="info-box" role="alert">
          {error}
        </div>
      )}
      {!running && visited.length > 0 && <p className="preview-visited">{visited.join(" → ")}</p>}
    </div>
  );
});

/** The right column: the visual debugger, then the simulated channel with the bot's messages. */
export function PreviewChannel(props: {
  session: PreviewSession;
  state: PreviewState;
  resources: GuildData | undefined;
}) {
  const { session, state, resources } = props;
  const channelName = resources?.channels.find((channel) => channel.id === state.channelId)?.name ?? "aperçu";
  return (
    <section className="workflow-discord-preview">
      <DebugPanel
        graph={state.graph}
        phases={state.phases}
        active={state.active}
        variables={state.variables}
        steps={state.steps}
        onShow={session.showStep}
      />
      <div className="preview-channel"># {channelName}</div>
      <Transcript
        transcript={state.transcript}
        pending={state.pending}
        error={state.error}
        running={state.running}
        visited={state.visited}
        onAnswer={session.answer}
      />
    </section>
  );
}
