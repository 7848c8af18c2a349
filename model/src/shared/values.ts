import { z } from "zod";
import { frenchIssueMessage } from "./issues";

export const DISCORD_ID_MESSAGE = "Identifiant Discord invalide (17 à 20 chiffres).";

const DISCORD_ID = /^\d{17,20}$/;
// Any hexadecimal digits in the canonical groups: ids typed into an import file need not be RFC 4122's.
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isDiscordId(value: string): boolean {
  return DISCORD_ID.test(value);
}

/** A Discord id: 17 to 20 ASCII digits. */
export const discordIdSchema = z.string().regex(DISCORD_ID, DISCORD_ID_MESSAGE);

/** A Discord id, or the empty text when nothing is chosen. */
export const optionalDiscordIdSchema = z
  .string()
  .refine((value) => value === "" || DISCORD_ID.test(value), DISCORD_ID_MESSAGE);

/** Canonical 8-4-4-4-12 UUID text. */
export const uuidSchema = z.string().regex(UUID, "Identifiant UUID invalide.");

/**
 * A whole number from `min` to `max` (or without an upper bound), within the safe integer range of a
 * double. The bounds are checked before the range, so that a number past them reads the field's own bound.
 */
export function integer(min: number, max?: number) {
  const atLeast = z.number().min(min);
  return (max === undefined ? atLeast : atLeast.max(max)).int();
}

/** A length-bounded text, counted in UTF-16 code units. */
export function text(min: number, max: number) {
  return z.string().min(min).max(max);
}

/** Colour text: "#" and six hexadecimal digits. */
export const colourSchema = z.string().regex(/^#[0-9a-fA-F]{6}$/, "Couleur invalide (#RRGGBB).");

/** French sentences for the rules that a schema states without a message of its own. */
export const frenchIssues = { error: frenchIssueMessage };

export interface Problem {
  path: (string | number)[];
  message: string;
}

export function problemsOf(error: z.ZodError): Problem[] {
  return error.issues.map((issue) => ({
    path: issue.path.map((key) => (typeof key === "symbol" ? String(key) : key)),
    message: issue.message,
  }));
}
