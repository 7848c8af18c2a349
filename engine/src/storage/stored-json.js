// What the engine stored as JSON text, read back strictly: a value damaged on disk since it was
// written (cut short, bytes that are not UTF-8, changed into another shape) reads as null, so that
// the reader can leave it out or refuse it on its own, never together with the rows around it.
// Stored settings that a request needs whole and cannot have fail with DamagedRecord.

import { DAMAGED_RECORD, scheduleSchema, validateWorkflow } from '@vorlane/model';

const UTF8 = new TextDecoder('utf-8', { fatal: true });

/**
 * Stored data damaged on disk that some work cannot go without: the desktop is told so in French,
 * and on Discord it fails as the engine's own failure.
 */
export class DamagedRecord extends Error {
  constructor() {
    super(DAMAGED_RECORD);
  }
}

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

/**
 * Stored settings, as `schema` makes them of what was stored.
 * @template T
 * @param {Uint8Array | string} stored
 * @param {{ parse(value: unknown): T }} schema
 * @returns {T | null}
 */
export function storedSettings(stored, schema) {
  return readStored(stored, (value) => schema.parse(value));
}

/** The name of a stored document, as long as its text can be read. */
export function storedName(stored) {
  return readStored(stored, nameOf);
}

/**
 * A stored document as a list hands it to the pages: read strictly, and checked only for what a list
 * shows of it, its name and its blocks. The pages check each listed document whole as it arrives (and
 * leave out one that is not), so a list does not pay for that check here; a document handed out on
 * its own (a version, a run, a publication, an export) is read with `storedDocument`.
 * @returns {{ name: string, nodes: unknown[] } | null}
 */
export function storedListedDocument(stored) {
  return readStored(stored, (value) => {
    const nodes = /** @type {{ nodes?: unknown } | null} */ (value)?.nodes;
    if (nameOf(value) === null || !Array.isArray(nodes)) throw new TypeError('not a document');
    return /** @type {{ name: string, nodes: unknown[] }} */ (value);
  });
}

/** What a page of a command's history shows of a stored version: its name and its count of blocks. */
export function storedOutline(stored) {
  const document = storedListedDocument(stored);
  return document && { name: document.name, blocks: document.nodes.length };
}

function nameOf(value) {
  const name = /** @type {{ name?: unknown } | null} */ (value)?.name;
  return typeof name === 'string' ? name : null;
}
