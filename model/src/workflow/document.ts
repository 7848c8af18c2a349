import { z } from "zod";
import {
  DESCRIPTION_MAX_LENGTH,
  EMBED_DESCRIPTION_MAX_LENGTH,
  EMBED_TITLE_MAX_LENGTH,
  LABEL_MAX_LENGTH,
  MAX_CHOICES,
  MAX_FORM_FIELDS,
  MAX_SLASH_OPTIONS,
  MESSAGE_MAX_LENGTH,
  NAME_MAX_LENGTH,
  VALUE_MAX_LENGTH,
  COOLDOWN_MAX_SECONDS,
} from "../shared/limits";
import { colourSchema, discordIdSchema, frenchIssues, integer, text } from "../shared/values";
import {
  BLOCK_ID,
  BRANCH,
  CHANNEL_REFERENCE,
  CHOICE_VALUE,
  DATA_KEY,
  OPTION_NAME,
  PERMISSION_DIGITS,
  PERMISSION_LIMIT,
  VARIABLE_NAME,
} from "./patterns";

export const COMMAND_NAME_MESSAGE = "Nom slash : minuscules, chiffres, tiret ou underscore ; 32 caractères maximum.";
export const RESERVED_NAME_MESSAGE = "Ce nom est réservé au système.";
export const OPTION_NAME_MESSAGE = "Nom d’option : minuscules, chiffres, tirets ou underscores.";
export const PERMISSION_LIMIT_MESSAGE = "Permission Discord hors limites.";
export const DUPLICATE_PARAMETERS_MESSAGE = "Paramètres dupliqués.";

const RESERVED_NAMES = new Set(["ping", "vorlane-mod"]);

const blockId = z.string().regex(BLOCK_ID, "Identifiant de bloc invalide.");
const variableName = z.string().regex(VARIABLE_NAME, "Nom de variable invalide.");
const dataKey = z.string().regex(DATA_KEY, "Clé de donnée invalide.");
const choiceValue = z.string().regex(CHOICE_VALUE, "Valeur de choix invalide.");
const channelReference = z.string().regex(CHANNEL_REFERENCE, "Salon invalide : identifiant Discord ou {var:nom}.");
const optionalChannelReference = z
  .string()
  .refine(
    (value) => value === "" || CHANNEL_REFERENCE.test(value),
    "Salon invalide : identifiant Discord ou {var:nom}.",
  );

/** Decimal Discord permission bit set, below 2^64. */
export const permissionSchema = z
  .string()
  .regex(PERMISSION_DIGITS, "Permission Discord : chiffres uniquement.")
  .refine((value) => !PERMISSION_DIGITS.test(value) || BigInt(value) < PERMISSION_LIMIT, PERMISSION_LIMIT_MESSAGE);

const scope = z.enum(["member", "server"]);
const storageOperation = z.enum(["read", "set", "add", "subtract", "delete"]);
const templateValue = text(0, VALUE_MAX_LENGTH);

export const slashOptionSchema = z.strictObject({
  name: z.string().regex(OPTION_NAME, OPTION_NAME_MESSAGE),
  description: text(1, DESCRIPTION_MAX_LENGTH),
  kind: z.enum(["string", "integer", "boolean"]),
  required: z.boolean(),
});

export const compositionParameterSchema = z.strictObject({
  key: variableName,
  type: z.enum(["string", "number", "boolean"]),
  value: text(0, VALUE_MAX_LENGTH),
});

const parameterList = z
  .array(compositionParameterSchema)
  .max(50)
  .refine((list) => new Set(list.map((item) => item.key)).size === list.length, DUPLICATE_PARAMETERS_MESSAGE);

/** Data record of each block kind, fields in the order the property form shows them. */
export const blockDataSchemas = {
  slash: z.strictObject({
    allowedRoles: z.array(discordIdSchema),
    allowedChannels: z.array(discordIdSchema),
    permissions: permissionSchema,
    cooldown: integer(0, COOLDOWN_MAX_SECONDS),
    ephemeral: z.boolean(),
    options: z.array(slashOptionSchema).max(MAX_SLASH_OPTIONS).optional(),
  }),
  message: z.strictObject({ text: text(1, MESSAGE_MAX_LENGTH) }),
  embed: z.strictObject({
    title: text(1, EMBED_TITLE_MAX_LENGTH),
    description: text(1, EMBED_DESCRIPTION_MAX_LENGTH),
    color: colourSchema,
  }),
  sendChannel: z.strictObject({ channelId: channelReference, text: text(1, MESSAGE_MAX_LENGTH) }),
  directMessage: z.strictObject({ text: text(1, MESSAGE_MAX_LENGTH) }),
  randomMessage: z.strictObject({ texts: z.array(text(1, MESSAGE_MAX_LENGTH)).min(1) }),
  menu: z.strictObject({
    text: text(1, MESSAGE_MAX_LENGTH),
    options: z
      .array(z.strictObject({ label: text(1, LABEL_MAX_LENGTH), value: choiceValue }))
      .min(1)
      .max(MAX_CHOICES),
  }),
  button: z.strictObject({
    text: text(1, MESSAGE_MAX_LENGTH),
    label: text(1, LABEL_MAX_LENGTH),
    buttons: z
      .array(
        z.strictObject({
          label: text(1, LABEL_MAX_LENGTH),
          value: choiceValue,
          style: z.enum(["primary", "secondary", "success", "danger"]),
        }),
      )
      .min(1)
      .max(MAX_CHOICES)
      .optional(),
  }),
  form: z.strictObject({
    title: text(1, 45),
    buttonLabel: text(1, LABEL_MAX_LENGTH),
    fields: z
      .array(z.strictObject({ key: variableName, label: text(1, 45), required: z.boolean(), paragraph: z.boolean() }))
      .min(1)
      .max(MAX_FORM_FIELDS),
  }),
  ticketOpen: z.strictObject({ result: variableName }),
  ticketClose: z.strictObject({ channelId: channelReference }),
  composition: z.strictObject({
    name: text(1, NAME_MAX_LENGTH),
    revision: integer(1),
    document: z.unknown(),
    inputs: parameterList,
    outputs: parameterList,
  }),
  createChannel: z.strictObject({
    name: text(1, 100),
    type: z.enum(["text", "voice", "category"]),
    parentId: optionalChannelReference,
  }),
  renameChannel: z.strictObject({ channelId: channelReference, name: text(1, 100) }),
  deleteChannel: z.strictObject({ channelId: channelReference }),
  addRole: z.strictObject({ roleId: discordIdSchema }),
  removeRole: z.strictObject({ roleId: discordIdSchema }),
  database: z.strictObject({
    key: dataKey,
    scope,
    operation: storageOperation,
    value: templateValue,
    result: variableName,
  }),
  databaseCondition: z.strictObject({
    key: dataKey,
    scope,
    test: z.enum(["exists", "equals", "gte", "lte"]),
    value: templateValue,
  }),
  debit: z.strictObject({ key: dataKey, scope, amount: text(1, VALUE_MAX_LENGTH), result: variableName }),
  condition: z.strictObject({ field: z.enum(["memberHasRole", "channelIs"]), value: discordIdSchema }),
  compare: z.strictObject({
    left: templateValue,
    operator: z.enum(["equals", "contains", "gte", "lte"]),
    right: templateValue,
  }),
  setVariable: z.strictObject({ key: variableName, value: templateValue }),
  data: z.strictObject({
    key: variableName,
    scope,
    operation: storageOperation,
    value: templateValue,
    result: variableName,
  }),
  math: z.strictObject({
    left: text(1, VALUE_MAX_LENGTH),
    calculation: z.enum(["add", "subtract", "multiply", "divide", "min", "max"]),
    right: text(1, VALUE_MAX_LENGTH),
    result: variableName,
  }),
  randomNumber: z.strictObject({
    min: integer(-1000000, 1000000),
    max: integer(-1000000, 1000000),
    result: variableName,
  }),
  log: z.strictObject({ text: text(1, 1000) }),
  stop: z.strictObject({}),
};

export type BlockKind = keyof typeof blockDataSchemas;
export type BlockData<K extends BlockKind = BlockKind> = z.output<(typeof blockDataSchemas)[K]>;

export const BLOCK_KINDS = Object.keys(blockDataSchemas) as BlockKind[];

export function isBlockKind(value: unknown): value is BlockKind {
  return typeof value === "string" && Object.hasOwn(blockDataSchemas, value);
}

export type SlashOption = z.output<typeof slashOptionSchema>;
export type CompositionParameter = z.output<typeof compositionParameterSchema>;

export interface Position {
  x: number;
  y: number;
}

export type WorkflowNodeOf<K extends BlockKind> = { id: string; position: Position; kind: K; data: BlockData<K> };
export type WorkflowNode = { [K in BlockKind]: WorkflowNodeOf<K> }[BlockKind];

export interface WorkflowEdge {
  id: string;
  source: string;
  target: string;
  branch: string;
}

export interface WorkflowDocument {
  schemaVersion: 1;
  name: string;
  description: string;
  nodes: WorkflowNode[];
  edges: WorkflowEdge[];
}

const coordinate = z.number().min(-100000).max(100000);
const positionSchema = z.strictObject({ x: coordinate, y: coordinate });

const nodeSchemas = Object.fromEntries(
  BLOCK_KINDS.map((kind) => [
    kind,
    z.strictObject({ id: blockId, position: positionSchema, kind: z.literal(kind), data: blockDataSchemas[kind] }),
  ]),
) as unknown as Record<BlockKind, z.ZodType>;

const JSON_TYPES = new Set(["string", "number", "boolean", "array", "object"]);

function valueAt(value: unknown, path: PropertyKey[]): unknown {
  let current = value;
  for (const key of path) {
    if (typeof current !== "object" || current === null || !Object.hasOwn(current, key)) return undefined;
    current = (current as Record<PropertyKey, unknown>)[key];
  }
  return current;
}

/** A value present with another JSON type than its field's (a missing key is not one). */
function isWrongJsonType(node: unknown, issue: z.core.$ZodIssue): boolean {
  return issue.code === "invalid_type" && JSON_TYPES.has(issue.expected) && valueAt(node, issue.path) !== undefined;
}

/**
 * One block: checked against the record of its kind. A value of the wrong JSON type anywhere
 * in it, or an unknown kind, is reported as one failure for the whole block.
 */
export const workflowNodeSchema = z.unknown().transform((value, ctx): WorkflowNode => {
  const kind = typeof value === "object" && value !== null ? (value as { kind?: unknown }).kind : undefined;
  if (!isBlockKind(kind)) {
    ctx.issues.push({ code: "custom", message: "Type de bloc inconnu.", input: value });
    return z.NEVER;
  }
  const result = nodeSchemas[kind].safeParse(value, frenchIssues);
  if (result.success) return result.data as WorkflowNode;
  const typeIssue = result.error.issues.find((issue) => isWrongJsonType(value, issue));
  const issues = typeIssue ? [{ ...typeIssue, path: [] }] : result.error.issues;
  for (const issue of issues) ctx.issues.push({ ...issue, code: "custom", input: value } as never);
  return z.NEVER;
});

export const workflowEdgeSchema = z.strictObject({
  id: blockId,
  source: blockId,
  target: blockId,
  branch: z.string().regex(BRANCH, "Sortie de bloc invalide."),
});

/** Shape check of a workflow document; the first failure is the one reported. */
export const workflowDocumentSchema = z.strictObject({
  schemaVersion: z.literal(1),
  name: z
    .string()
    .regex(OPTION_NAME, COMMAND_NAME_MESSAGE)
    .refine((name) => !RESERVED_NAMES.has(name), RESERVED_NAME_MESSAGE),
  description: text(1, DESCRIPTION_MAX_LENGTH),
  nodes: z.array(workflowNodeSchema).min(2),
  edges: z.array(workflowEdgeSchema).min(1),
});

// The schema's parsed output is exactly the document type.
const _sameShape: (value: z.output<typeof workflowDocumentSchema>) => WorkflowDocument = (value) => value;
void _sameShape;
