import {
  INTEGER_OPTION_BOUND,
  OPTION_TEXT_MAX_LENGTH,
  ownValue,
  triggerOf,
  WorkflowError,
  type TemplateContext,
  type WorkflowDocument,
} from "@vorlane/model";

/** The simulated member and server every preview run sees. */
const SIMULATED_CONTEXT = {
  username: "Visiteur",
  user: "@Visiteur",
  server: "Serveur de démonstration",
  count: "42",
} as const;

/** The template context of a run: the simulated member and server, and the option values entered. */
export function previewContext(options: Readonly<Record<string, string>>): TemplateContext {
  const context: Record<string, string> = { ...SIMULATED_CONTEXT };
  for (const [name, value] of Object.entries(options)) context[`option:${name}`] = value;
  return context;
}

function isBlank(text: string): boolean {
  return text.trim() === "";
}

/**
 * What the trigger asks before a run: the option values as a member would give them, and the roles
 * and channel it accepts. Permissions, cooldown and the ephemeral flag are not simulated.
 */
export function checkRunStart(
  document: WorkflowDocument,
  options: Readonly<Record<string, string>>,
  roles: readonly string[],
  channelId: string,
): void {
  const { data } = triggerOf(document);
  for (const option of data.options ?? []) {
    const value = ownValue(options, option.name) ?? "";
    if (option.required && isBlank(value)) {
      throw new WorkflowError(`Renseignez le paramètre obligatoire ${option.name}.`);
    }
    if (option.kind === "integer" && value !== "") {
      const number = Number(value);
      if (isBlank(value) || !Number.isInteger(number) || Math.abs(number) > INTEGER_OPTION_BOUND) {
        throw new WorkflowError(`Le paramètre ${option.name} doit être un entier entre −1 000 000 et 1 000 000.`);
      }
    }
    if (option.kind === "string" && value.length > OPTION_TEXT_MAX_LENGTH) {
      throw new WorkflowError(`Le paramètre ${option.name} dépasse 1 000 caractères.`);
    }
  }
  if (data.allowedRoles.length > 0 && !roles.some((role) => data.allowedRoles.includes(role))) {
    throw new WorkflowError("Votre rôle simulé n’est pas autorisé.");
  }
  if (data.allowedChannels.length > 0 && !data.allowedChannels.includes(channelId)) {
    throw new WorkflowError("Le salon simulé n’est pas autorisé.");
  }
}
