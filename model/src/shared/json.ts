// JSON texts that the user hands to the interface (imported files, typed parameters) are read under a
// nesting bound: no document the system exchanges nests deeper, and a deeper value could not be written
// again for the program without running out of stack.

/**
 * How deep arrays and objects may nest in such a text. A command with reusable blocks nested to their
 * limit reaches 40 levels; a module settings backup, a handful.
 */
export const JSON_MAX_DEPTH = 64;
export const JSON_TOO_DEEP = `JSON trop imbriqué (${JSON_MAX_DEPTH} niveaux maximum).`;

/** Whether arrays and objects nest deeper than `limit` in a JSON text; one pass, brackets inside strings left out. */
export function exceedsJsonDepth(text: string, limit: number = JSON_MAX_DEPTH): boolean {
  let depth = 0;
  let inString = false;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (inString) {
      if (code === 0x5c) index += 1;
      else if (code === 0x22) inString = false;
    } else if (code === 0x22) {
      inString = true;
    } else if (code === 0x5b || code === 0x7b) {
      depth += 1;
      if (depth > limit) return true;
    } else if (code === 0x5d || code === 0x7d) {
      depth -= 1;
    }
  }
  return false;
}

/** Parses a JSON text from the user; one nested deeper than any document is refused before it is parsed. */
export function parseUserJson(text: string): unknown {
  if (exceedsJsonDepth(text)) throw new Error(JSON_TOO_DEEP);
  return JSON.parse(text);
}
