// A server's commands and its reusable blocks are each answered whole, in one reply line, which the
// program reads up to ENGINE_REPLY_MAX_BYTES. A save that would take such a list past that bound is
// refused, so that every list the engine holds can always be answered.

import { ENGINE_REPLY_MAX_BYTES } from '@vorlane/model/src/shared/limits';
import { refuse } from '../protocol/reply.js';

/**
 * What a record adds to its list beside its stored documents, at most: its keys, id, revisions, flags,
 * name and dates, their quotes and escapes, and the comma between two records.
 */
const RECORD_OVERHEAD_BYTES = 1024;
/** The reply around the list: `{"ok":true,"result":[` … `]}` and the line feed, with room to spare. */
const REPLY_ENVELOPE_BYTES = 1024;

export const LIST_BUDGET_BYTES = ENGINE_REPLY_MAX_BYTES - REPLY_ENVELOPE_BYTES;

/**
 * Runs `write` (a part of the caller's transaction) and refuses it, with `message`, when it took the
 * list measured by `listBytes` (a statement answering `bytes` for the record overhead and `ids`) past
 * the budget. A write that leaves a list over the budget (one stored before the budget existed) no
 * larger is let through.
 */
export function writeWithinListBudget(listBytes, ids, write, message) {
  const measure = () => listBytes.get(RECORD_OVERHEAD_BYTES, ...ids).bytes;
  const before = measure();
  write();
  const after = measure();
  if (after > LIST_BUDGET_BYTES && after > before) refuse(message);
}
