import {
  applyRoleChange,
  EXECUTION_BOUNDS,
  holdsCondition,
  renderTemplate,
  runComposition,
  runLocalBlock,
  WorkflowError,
  type BlockKind,
  type GuildData,
  ownValue,
  type TemplateContext,
  type TraceEvent,
  type ValueStore,
  type Variables,
  type WorkflowAdapter,
  type WorkflowNode,
  type WorkflowNodeOf,
} from "@vorlane/model";

/** One message of the bot in the simulated channel; with a title it is drawn as an embed. */
export type TranscriptEntry = { text: string; title?: string; color?: string };

/** A block waiting for the user's answer in the transcript. */
export type InteractionRequest =
  | { node: WorkflowNodeOf<"menu">; text: string }
  | { node: WorkflowNodeOf<"button">; text: string }
  | { node: WorkflowNodeOf<"form"> };

/** A menu's or a button's value, or a form's answers by field key. */
export type InteractionAnswer = string | Record<string, string>;

export const INTERACTION_EXPIRED = "Interaction expirée. Relancez l’aperçu.";
export const SIMULATED_CHANNEL_ID = "999999999999999999";

/** What a preview run works on, and how it reaches the panel. */
export interface PreviewRunEnv {
  context: TemplateContext;
  variables: Variables;
  /** The run's own role set, which role blocks change. */
  roles: Set<string>;
  channelId: string;
  resources?: GuildData;
  /** The test data. */
  store: ValueStore;
  random: () => number;
  interactionTimeoutMs?: number;
  /** Throws once the run is no longer the panel's current one. */
  checkInterrupted(): void;
  post(entry: TranscriptEntry): void;
  visit(kind: BlockKind): void;
  /** Shows the block as the pending interaction; settles with the user's answer. */
  ask(request: InteractionRequest): Promise<InteractionAnswer>;
  /** Draws a trace event; on `enter`, answers once the run may go on. */
  show(event: TraceEvent): void | Promise<void>;
}

function withTimeout<T>(promise: Promise<T>, milliseconds: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new WorkflowError(message)), milliseconds);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

function roleName(env: PreviewRunEnv, roleId: string): string {
  return env.resources?.roles.find((role) => role.id === roleId)?.name ?? roleId;
}

/** The adapter that runs a command on test data: no Discord action, every effect shown in the transcript. */
export function createPreviewAdapter(env: PreviewRunEnv): WorkflowAdapter {
  const render = (text: string) => renderTemplate(text, env.context, env.variables);
  const post = (text: string, title?: string, color?: string) =>
    env.post({
      text: render(text),
      ...(title === undefined ? {} : { title: render(title) }),
      ...(color ? { color } : {}),
    });

  async function interact(request: InteractionRequest): Promise<InteractionAnswer> {
    const answer = await withTimeout(
      env.ask(request),
      env.interactionTimeoutMs ?? EXECUTION_BOUNDS.interactionTimeoutMs,
      INTERACTION_EXPIRED,
    );
    env.checkInterrupted();
    return answer;
  }

  async function choose(request: InteractionRequest & { text: string }): Promise<string> {
    const value = String(await interact(request));
    env.variables.selection = value;
    return `choice:${value}`;
  }

  async function action(node: WorkflowNode): Promise<string | undefined> {
    env.checkInterrupted();
    env.visit(node.kind);
    const local = runLocalBlock(node, { variables: env.variables, render, store: env.store, random: env.random });
    if (local) return local.branch;
    switch (node.kind) {
      case "log":
        post(node.data.text, "Journal simulé");
        break;
      case "randomMessage": {
        const { texts } = node.data;
        post(texts[Math.floor(env.random() * texts.length)]!);
        break;
      }
      case "directMessage":
        post(node.data.text, "Message privé simulé");
        break;
      case "sendChannel":
        post(node.data.text, `Salon ${node.data.channelId} (simulé)`);
        break;
      case "createChannel":
        env.variables.channel_id = SIMULATED_CHANNEL_ID;
        post(`Création simulée : ${node.data.name} (${node.data.type})`, "Action serveur");
        break;
      case "renameChannel":
        post(`Renommage simulé : ${node.data.channelId} → ${node.data.name}`, "Action serveur");
        break;
      case "deleteChannel":
        post(`Suppression simulée : ${node.data.channelId}`, "Action serveur");
        break;
      case "menu":
        return choose({ node, text: render(node.data.text) });
      case "button":
        if (node.data.buttons) return choose({ node, text: render(node.data.text) });
        await interact({ node, text: render(node.data.text) });
        break;
      case "form": {
        const answers = await interact({ node });
        for (const field of node.data.fields) {
          const given = typeof answers === "object" ? ownValue(answers, field.key) : "";
          env.variables[field.key] = given ?? "";
        }
        break;
      }
      default:
        // Tickets are only noted in the visited list.
        break;
    }
    return undefined;
  }

  return {
    assertAllowed: () => env.checkInterrupted(),
    trace: async (event) => {
      env.checkInterrupted();
      await env.show(event);
      if (event.phase === "enter") env.checkInterrupted();
    },
    message: (text) => post(text),
    embed: (data) => post(data.description, data.title, data.color),
    condition: (field, value) => holdsCondition(env, field, value),
    role: (roleId, remove) => {
      applyRoleChange(env.roles, roleId, remove);
      post(`${remove ? "Retrait" : "Attribution"} simulé du rôle ${roleName(env, roleId)}`, "Rôles");
    },
    composition: (node, runInner) => runComposition(node.data, env.variables, render, runInner),
    action,
  };
}
