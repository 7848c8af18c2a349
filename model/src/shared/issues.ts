import type { z } from "zod";

// The French sentence for each rule that a value breaks, when its schema gives no message of its
// own. Every sentence is complete, ends with a full stop, and never repeats the refused value.

type Issue = z.core.$ZodRawIssue;

/** What a value of each type is, with the participle agreed: "Type invalide : booléen attendu." */
const EXPECTED_TYPES: Record<string, string> = {
  string: "texte attendu",
  number: "nombre attendu",
  int: "nombre entier attendu",
  boolean: "booléen attendu",
  bigint: "grand entier attendu",
  array: "tableau attendu",
  object: "objet attendu",
  date: "date attendue",
  null: "valeur nulle attendue",
};

/** The unit that a size counts, by the kind of value measured. */
const SIZE_UNITS: Record<string, string> = { string: "caractère", array: "élément", set: "élément", file: "octet" };

function counted(count: number | bigint, unit: string | undefined): string {
  if (!unit) return String(count);
  return `${count} ${unit}${Number(count) > 1 ? "s" : ""}`;
}

function quoted(value: unknown): string {
  return typeof value === "string" ? `« ${value} »` : String(value);
}

function oneOf(values: readonly unknown[]): string {
  const shown = values.map(quoted);
  return shown.length < 2 ? (shown[0] ?? "") : `${shown.slice(0, -1).join(", ")} ou ${shown.at(-1)}`;
}

function tooSmall(issue: Extract<Issue, { code: "too_small" }>): string {
  const unit = SIZE_UNITS[issue.origin];
  const size = counted(issue.minimum, unit);
  if (issue.exact) return `Taille invalide : exactement ${size}.`;
  if (!unit) return `Nombre trop petit : ${issue.inclusive ? "au moins" : "plus de"} ${size}.`;
  return issue.origin === "string" ? `Trop court : au moins ${size}.` : `Trop peu d’éléments : au moins ${size}.`;
}

function tooBig(issue: Extract<Issue, { code: "too_big" }>): string {
  const unit = SIZE_UNITS[issue.origin];
  const size = counted(issue.maximum, unit);
  if (issue.exact) return `Taille invalide : exactement ${size}.`;
  if (!unit) return `Nombre trop grand : ${issue.inclusive ? "au plus" : "moins de"} ${size}.`;
  return issue.origin === "string" ? `Trop long : au plus ${size}.` : `Trop d’éléments : au plus ${size}.`;
}

export function frenchIssueMessage(issue: Issue): string {
  switch (issue.code) {
    case "invalid_type":
      if (issue.input === undefined) return "Valeur requise.";
      return `Type invalide : ${EXPECTED_TYPES[issue.expected] ?? "autre type attendu"}.`;
    case "too_small":
      return tooSmall(issue);
    case "too_big":
      return tooBig(issue);
    case "invalid_value":
      return `Valeur invalide : ${oneOf(issue.values)} seulement.`;
    case "not_multiple_of":
      return `Nombre invalide : multiple de ${issue.divisor} attendu.`;
    case "unrecognized_keys":
      return issue.keys.length > 1
        ? `Clés non reconnues : ${issue.keys.map(quoted).join(", ")}.`
        : `Clé non reconnue : ${quoted(issue.keys[0])}.`;
    case "invalid_format":
      return "Format invalide.";
    case "invalid_key":
      return "Clé invalide.";
    case "invalid_element":
      return "Élément invalide.";
    default:
      return "Valeur invalide.";
  }
}
