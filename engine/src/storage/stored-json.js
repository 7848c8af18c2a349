// What the engine stored as JSON text, read back strictly: a value damaged on disk since it was
// written (cut short, bytes that are not UTF-8, changed into another shape) reads as null, so that
// the reader can leave it out or refuse it on its own, never together with the rows around it.

import { scheduleSchema, validateWorkflow } from '@vorlane/model';

const UTF8 = new TextDecoder('utf-8', { fatal: true });

/**
 * @template T
 * @param {Uint8Array | string} stored the column's bytes (read `CAST(column AS BLOB)`, so that bytes
 *   that are not UTF-8 are seen as such), or its text
 * @param {(value: unknown) => T} check answers what the value holds, or throws when it has not the
 *   shape that was stored
 * @returns {T | null}
 */
function readStored(stored, check) {
  try {
    return check(JSON.parse(typeof stored === 'string' ? stored : UTF8.decode(stored)));
  } catch {
    return null;
  }
}

/** A stored workflow document (a command's draft, its published copy, a version, a reusable block). */
export function storedDocument(stored) {
  return readStored(stored, validateWorkflow);
}

/** A stored schedule, as it was written. */
export function storedSchedule(stored) {
  return readStored(stored, (value) => {
    scheduleSchema.parse(value);
    return value;
  });
}

/** The name of a stored document, as long as its text can be read. */
export function storedName(stored) {
  return readStored(stored, nameOf);
}

/**
 * What a list of stored documents shows of one: its name and its count of blocks, read without
 * checking the rest of the document, which is checked whole where the document is handed out.
 */
export function storedOutline(stored) {
  return readStored(stored, (value) => {
    const name = nameOf(value);
    const nodes = /** @type {{ nodes?: unknown } | null} */ (value)?.nodes;
    if (name === null || !Array.isArray(nodes)) throw new TypeError('not a document');
    return { name, blocks: nodes.length };
  });
}

function nameOf(value) {
  const name = /** @type {{ name?: unknown } | null} */ (value)?.name;
  return typeof name === 'string' ? name : null;
}
