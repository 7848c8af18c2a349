import { z } from "zod";
import {
  EMBED_DESCRIPTION_MAX_LENGTH,
  EMBED_TITLE_MAX_LENGTH,
  LABEL_MAX_LENGTH,
  MAX_CHOICES,
  MESSAGE_MAX_LENGTH,
} from "../shared/limits";
import {
  colourSchema,
  discordIdSchema,
  frenchIssues,
  optionalDiscordIdSchema,
  problemsOf,
  text,
  type Problem,
} from "../shared/values";

/** Roles listed once each; no upper bound. */
export const roleIdListSchema = z
  .array(discordIdSchema)
  .refine((ids) => new Set(ids).size === ids.length, "Chaque rôle doit être unique.");

const messageModuleSchema = z.strictObject({
  enabled: z.boolean(),
  channelId: optionalDiscordIdSchema,
  text: text(1, MESSAGE_MAX_LENGTH),
  embed: z.boolean(),
  title: text(0, EMBED_TITLE_MAX_LENGTH),
  color: colourSchema,
});

const autoroleModuleSchema = z.strictObject({
  enabled: z.boolean(),
  roleId: optionalDiscordIdSchema.default(""),
  roleIds: roleIdListSchema.optional(),
});

export const rulesButtonSchema = z.strictObject({
  id: z.string().regex(/^[a-zA-Z0-9_-]{1,32}$/, "Identifiant de bouton invalide."),
  label: text(1, LABEL_MAX_LENGTH),
  style: z.enum(["primary", "secondary", "success", "danger"]),
  roleIds: roleIdListSchema.optional(),
  removeRoleIds: roleIdListSchema.optional(),
});

export const DEFAULT_RULES_BUTTON_LABEL = "J’accepte le règlement";

const rulesModuleSchema = z.strictObject({
  enabled: z.boolean(),
  channelId: optionalDiscordIdSchema,
  roleId: optionalDiscordIdSchema.default(""),
  roleIds: roleIdListSchema.optional(),
  removeRoleIds: roleIdListSchema.optional(),
  buttonsEnabled: z.boolean().default(true),
  buttons: z.array(rulesButtonSchema).max(MAX_CHOICES).optional(),
  removeRoleId: optionalDiscordIdSchema.default(""),
  buttonLabel: text(1, LABEL_MAX_LENGTH).default(DEFAULT_RULES_BUTTON_LABEL),
  title: text(1, EMBED_TITLE_MAX_LENGTH),
  description: text(1, EMBED_DESCRIPTION_MAX_LENGTH),
  color: colourSchema,
});

const moderationModuleSchema = z.strictObject({
  enabled: z.boolean(),
  logChannelId: optionalDiscordIdSchema,
});

export type MessageModule = z.output<typeof messageModuleSchema>;
export type AutoroleModule = z.output<typeof autoroleModuleSchema>;
export type RulesButton = z.output<typeof rulesButtonSchema>;
export type RulesModule = z.output<typeof rulesModuleSchema>;
export type ModerationModule = z.output<typeof moderationModuleSchema>;

export interface ModulesConfig {
  welcome: MessageModule;
  departure: MessageModule;
  autorole: AutoroleModule;
  rules: RulesModule;
  moderation: ModerationModule;
}

type GivesRoles = { roleIds?: string[]; roleId?: string };
type TakesRoles = { removeRoleIds?: string[]; removeRoleId?: string };

/** The roles to give: the list when present (even empty), else the single id when set. */
export function rolesToAdd(holder: GivesRoles): string[] {
  if (holder.roleIds) return holder.roleIds;
  return holder.roleId ? [holder.roleId] : [];
}

/** The roles to take away: the list when present (even empty), else the single id when set. */
export function rolesToRemove(holder: TakesRoles): string[] {
  if (holder.removeRoleIds) return holder.removeRoleIds;
  return holder.removeRoleId ? [holder.removeRoleId] : [];
}

/** The panel's buttons: the list when present (even empty), else one "accept" button. */
export function rulesButtonsOf(rules: Pick<RulesModule, "buttons" | "buttonLabel">): RulesButton[] {
  return rules.buttons ?? [{ id: "accept", label: rules.buttonLabel, style: "success" }];
}

function addCrossFieldProblems(config: ModulesConfig, ctx: z.RefinementCtx): void {
  const problem = (message: string, path: (string | number)[]) =>
    ctx.addIssue({ code: "custom", message, path, input: config });
  for (const name of ["welcome", "departure"] as const) {
    if (config[name].enabled && config[name].channelId === "") {
      problem("Choisissez un salon pour ce module.", [name, "channelId"]);
    }
  }
  if (config.autorole.enabled && rolesToAdd(config.autorole).length === 0) {
    problem("Choisissez un rôle.", ["autorole", "roleId"]);
  }
  const { rules } = config;
  if (rules.enabled && rules.channelId === "") problem("Choisissez le salon du règlement.", ["rules", "channelId"]);
  const buttons = rulesButtonsOf(rules);
  if (rules.buttonsEnabled && buttons.length === 0) {
    problem("Ajoutez au moins un bouton ou désactivez les boutons.", ["rules", "buttons"]);
  }
  if (new Set(buttons.map((button) => button.id)).size !== buttons.length) {
    problem("Chaque bouton doit avoir un identifiant unique.", ["rules", "buttons"]);
  }
  const pairs = [
    [rolesToAdd(rules), rolesToRemove(rules)],
    ...buttons.map((button) => [button.roleIds ?? rolesToAdd(rules), button.removeRoleIds ?? rolesToRemove(rules)]),
  ];
  if (pairs.some(([give, take]) => give!.some((role) => take!.includes(role)))) {
    problem("Choisissez des rôles différents à attribuer et à retirer.", ["rules"]);
  }
}

/** Check of a module settings document: refuses a bad one and fills in missing defaults. */
export const modulesConfigSchema = z
  .strictObject({
    welcome: messageModuleSchema,
    departure: messageModuleSchema,
    autorole: autoroleModuleSchema,
    rules: rulesModuleSchema,
    moderation: moderationModuleSchema,
  })
  .superRefine(addCrossFieldProblems);

export type ModulesConfigCheck = { success: true; data: ModulesConfig } | { success: false; problems: Problem[] };

/** The check with French wording throughout; callers show the first problem's message. */
export function checkModulesConfig(value: unknown): ModulesConfigCheck {
  const result = modulesConfigSchema.safeParse(value, frenchIssues);
  return result.success ? { success: true, data: result.data } : { success: false, problems: problemsOf(result.error) };
}

/** Settings of a server that was never configured (a new document at every call). */
export function defaultModulesConfig(): ModulesConfig {
  return {
    welcome: {
      enabled: false,
      channelId: "",
      text: "Bienvenue {user} sur {server} ! Vous êtes {count} membres.",
      embed: true,
      title: "Bienvenue !",
      color: "#823BE5",
    },
    departure: {
      enabled: false,
      channelId: "",
      text: "{username} a quitté {server}.",
      embed: false,
      title: "À bientôt",
      color: "#823BE5",
    },
    autorole: { enabled: false, roleId: "" },
    rules: {
      buttonsEnabled: true,
      removeRoleId: "",
      buttonLabel: DEFAULT_RULES_BUTTON_LABEL,
      enabled: false,
      channelId: "",
      roleId: "",
      title: "Règlement du serveur",
      description:
        "Respectez les autres membres et les règles de cette communauté. Cliquez sur le bouton pour accepter.",
      color: "#823BE5",
    },
    moderation: { enabled: false, logChannelId: "" },
  };
}
