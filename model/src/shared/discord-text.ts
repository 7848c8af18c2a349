/** Discord's limits on the texts a bot sends, in UTF-16 code units (never more than Discord counts). */
export const DISCORD_TEXT_LIMITS = {
  content: 2000,
  embedTitle: 256,
  embedDescription: 4096,
} as const;

const ELLIPSIS = "…";

/**
 * A text as Discord will take it: unchanged when it fits `limit`, else cut to fit with "…" at its
 * end, never in the middle of a character written with two code units.
 */
export function fitText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  let end = limit - ELLIPSIS.length;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end) + ELLIPSIS;
}
