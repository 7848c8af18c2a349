import { isDiscordId, type DatabaseValue } from "@vorlane/model";

export const VALUES_PER_PAGE = 25;

export type OwnerScope = "server" | "member";
export type ValueOperation = "set" | "add" | "subtract" | "delete";

/** Whether a page follows `page` in a list of `total` values; unknown before the list arrives. */
export function hasNextPage(page: number, total: number | undefined): boolean {
  return total !== undefined && page * VALUES_PER_PAGE < total;
}

/** The last page of a list of `total` values; an empty list has its page 1. */
export function lastPage(total: number): number {
  return Math.max(1, Math.ceil(total / VALUES_PER_PAGE));
}

/** The owner a value is written for: "server", or the member's Discord id once trimmed. */
export function ownerOf(scope: OwnerScope, memberId: string): string {
  if (scope === "server") return "server";
  const id = memberId.trim();
  if (!isDiscordId(id)) throw new Error("Renseignez l’identifiant Discord du membre.");
  return id;
}

/** What the values table says of an entry that is not shown as the file holds it. */
export const SHOWN_NOTES: Record<NonNullable<DatabaseValue["shown"]>, string> = {
  cut: "Affichée tronquée",
  converted: "Convertie en texte",
};

export const NOT_LOADABLE =
  "Cette valeur est affichée tronquée ou convertie : elle ne peut pas être chargée pour modification.";
