import { z } from "zod";
import { MESSAGE_MAX_LENGTH, NAME_MAX_LENGTH } from "../shared/limits";
import { discordIdSchema, integer, text, uuidSchema } from "../shared/values";

const INSTANT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?(?:Z|[+-](\d{2}):(\d{2}))$/;

function daysIn(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/** ISO 8601 date and time with seconds and a zone (`Z` or a signed hours:minutes offset). */
export function isZonedInstant(value: string): boolean {
  const match = INSTANT.exec(value);
  if (!match) return false;
  const [year, month, day, hour, minute, second, offsetHour, offsetMinute] = match
    .slice(1)
    .map((part) => (part === undefined ? 0 : Number(part))) as [
    number,
    number,
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  return (
    month >= 1 &&
    month <= 12 &&
    day >= 1 &&
    day <= daysIn(year, month) &&
    hour <= 23 &&
    minute <= 59 &&
    second <= 59 &&
    offsetHour <= 23 &&
    offsetMinute <= 59
  );
}

const parameterName = /^[a-z][a-z0-9_-]{0,31}$/;

/** The record reader skips a "__proto__" key rather than refusing it; the key matches no name. */
function hasOwnProtoKey(value: unknown): boolean {
  return typeof value === "object" && value !== null && Object.hasOwn(value, "__proto__");
}

/** A choice the page may send as the empty text while nothing is chosen yet: read as no choice. */
function unchosenOr<T extends z.ZodType<string>>(schema: T) {
  return z.union([z.literal("").transform(() => undefined), schema]).optional();
}

/** A scheduled action, as the engine accepts it. */
export const scheduleSchema = z.strictObject({
  kind: z.enum(["message", "workflow"]).default("message"),
  workflowId: unchosenOr(uuidSchema),
  actorId: unchosenOr(discordIdSchema),
  parameters: z
    .custom<unknown>((value) => !hasOwnProtoKey(value), "Nom de paramètre invalide.")
    .pipe(z.record(z.string().regex(parameterName, "Nom de paramètre invalide."), text(0, 1000)))
    .default(() => ({})),
  id: uuidSchema.optional(),
  name: text(1, NAME_MAX_LENGTH),
  channelId: discordIdSchema,
  text: text(1, MESSAGE_MAX_LENGTH),
  nextAt: z.string().refine(isZonedInstant, "Date invalide : ISO 8601 avec secondes et fuseau attendu."),
  intervalMinutes: integer(0, 525600),
  enabled: z.boolean(),
});

/** `kind` and `parameters` may be left out: they then mean "message" and no parameter. */
export type Schedule = z.input<typeof scheduleSchema>;

/** One item of the scheduled actions list. */
export type ScheduleItem = Schedule & { lastStatus?: string };
