import { z } from "zod";
import { DATA_KEY_MAX_LENGTH, ENGINE_REQUEST_MAX_BYTES, NAME_MAX_LENGTH, VALUE_MAX_LENGTH } from "../shared/limits";
import { scheduleSchema } from "../automation/schedules";
import { ticketConfigSchema } from "../automation/tickets";
import { modulesConfigSchema } from "../modules/config";
import { DATA_KEY } from "../workflow/patterns";
import { discordIdSchema, frenchIssues, integer, text, uuidSchema } from "../shared/values";

/** A server backup file comes back through `importGuild`: the relay's bound is its bound. */
export const GUILD_BACKUP_MAX_BYTES = ENGINE_REQUEST_MAX_BYTES;
export const GUILD_BACKUP_TOO_LARGE = "Sauvegarde trop volumineuse (256 Ko maximum).";

/** Any JSON value, checked by whoever reads it; the key itself is required. */
const anyValue = z.unknown().refine((value) => value !== undefined, "Valeur requise.");
const page = integer(1, 1000000);
const revision = integer(1);

function relayed<A extends string, S extends z.core.$ZodLooseShape>(action: A, shape: S) {
  return z.strictObject({ action: z.literal(action), guildId: discordIdSchema, ...shape });
}

/** Every editing request relayed to the engine, in the relay's order. */
export const editorRequestSchemas = [
  relayed("databaseStatus", {}),
  relayed("connectDatabase", { mode: z.enum(["managed", "file"]), path: text(0, 2048).optional() }),
  relayed("disconnectDatabase", {}),
  relayed("listDatabaseValues", { search: text(0, DATA_KEY_MAX_LENGTH).optional(), page: page.optional() }),
  relayed("writeDatabaseValue", {
    owner: z.union([z.literal("server"), discordIdSchema]),
    key: z.string().regex(DATA_KEY, "Clé : minuscules, chiffres et underscores."),
    operation: z.enum(["read", "set", "add", "subtract", "delete"]),
    value: text(0, VALUE_MAX_LENGTH),
  }),
  relayed("loadTickets", {}),
  relayed("saveTickets", { config: ticketConfigSchema }),
  relayed("publishTicketPanel", {}),
  relayed("listTickets", {}),
  relayed("changeTicket", { id: uuidSchema, operation: z.enum(["close", "reopen"]) }),
  relayed("listSchedules", {}),
  relayed("saveSchedule", { schedule: scheduleSchema }),
  relayed("deleteSchedule", { id: uuidSchema }),
  relayed("listCompositions", {}),
  relayed("saveComposition", { name: text(1, NAME_MAX_LENGTH), document: anyValue, id: uuidSchema.optional() }),
  relayed("guildData", {}),
  relayed("loadModules", {}),
  relayed("saveModules", { config: modulesConfigSchema }),
  relayed("publishRules", {}),
  relayed("publishModeration", {}),
  relayed("exportGuild", {}),
  relayed("importGuild", { backup: anyValue }),
  relayed("listWorkflows", {}),
  relayed("listWorkflowVersions", { id: uuidSchema, page: page.optional() }),
  relayed("getWorkflowVersion", { id: uuidSchema, revision }),
  relayed("restoreWorkflowVersion", { id: uuidSchema, revision, expectedRevision: revision }),
  relayed("saveWorkflow", { expectedRevision: revision.optional(), id: uuidSchema.optional(), draft: anyValue }),
  relayed("publishWorkflow", { id: uuidSchema }),
  relayed("inspectWorkflow", { id: uuidSchema }),
  relayed("setWorkflowEnabled", { id: uuidSchema, enabled: z.boolean() }),
] as const;

/** The runtime actions, whose requests the native side builds itself. */
export const runtimeRequestSchemas = [
  z.strictObject({ action: z.literal("status") }),
  z.strictObject({
    action: z.literal("start"),
    token: text(20, 256),
    applicationId: discordIdSchema,
    memberEvents: z.boolean().default(false),
  }),
  z.strictObject({ action: z.literal("stop") }),
  z.strictObject({ action: z.literal("publishPing"), guildId: discordIdSchema }),
] as const;

export const EDITOR_ACTIONS = editorRequestSchemas.map((schema) => schema.shape.action.value);
export const RUNTIME_ACTIONS = runtimeRequestSchemas.map((schema) => schema.shape.action.value);

export type EditorRequest = z.output<(typeof editorRequestSchemas)[number]>;
export type RuntimeRequest = z.output<(typeof runtimeRequestSchemas)[number]>;
export type EngineRequest = EditorRequest | RuntimeRequest;
export type EditorAction = EditorRequest["action"];
export type RuntimeAction = RuntimeRequest["action"];
export type EngineAction = EngineRequest["action"];
export type RequestOf<A extends EngineAction> = Extract<EngineRequest, { action: A }>;

const schemasByAction = new Map<string, z.ZodType<EngineRequest>>(
  [...editorRequestSchemas, ...runtimeRequestSchemas].map((schema) => [
    schema.shape.action.value,
    schema as unknown as z.ZodType<EngineRequest>,
  ]),
);

export type RequestCheck = { ok: true; request: EngineRequest } | { ok: false; error: string };

function describePath(path: PropertyKey[]): string {
  return path
    .map((key) => (typeof key === "number" ? `[${key}]` : `.${String(key)}`))
    .join("")
    .replace(/^\./, "");
}

/**
 * Checks a request object against the shape of its action: its own keys and no other, each of
 * the right type and within bounds. Answers the parsed request (defaults filled in) or a French
 * sentence naming the first fault.
 */
export function checkEngineRequest(value: unknown): RequestCheck {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    return { ok: false, error: "Requête invalide : objet JSON attendu." };
  }
  const action = (value as { action?: unknown }).action;
  const schema = typeof action === "string" ? schemasByAction.get(action) : undefined;
  if (!schema) return { ok: false, error: "Action inconnue." };
  const result = schema.safeParse(value, frenchIssues);
  if (result.success) return { ok: true, request: result.data };
  const issue = result.error.issues[0]!;
  const where = describePath(issue.path);
  return { ok: false, error: `Requête ${action} invalide${where ? ` (${where})` : ""} : ${issue.message}` };
}
