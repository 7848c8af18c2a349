// A server's commands and its reusable blocks are each answered whole, in one reply line, which the
// program reads up to ENGINE_REPLY_MAX_BYTES. A save that would take such a list past that bound is
// refused, so that every list the engine holds can always be answered.

import { ENGINE_REPLY_MAX_BYTES } from '@vorlane/model/src/shared/limits';
import { refuse } from '../protocol/reply.js';

/**
 * What a record adds to its list beside its stored documents, at most: its keys, id, revisions, flags,
 * name and dates, their quotes and escapes, and the comma between two records.
 */
export const RECORD_OVERHEAD_BYTES = 1024;
/** The reply around the list: `{"ok":true,"result":[` … `]}` and the line feed, with room to spare. */
const REPLY_ENVELOPE_BYTES = 1024;

export const LIST_BUDGET_BYTES = ENGINE_REPLY_MAX_BYTES - REPLY_ENVELOPE_BYTES;

/**
 * Refuses, with `message`, a write that took a list from `before` to `after` bytes past the budget. A
 * write that makes a list over the budget (one stored before the budget existed) no larger is let through.
 */
export function refuseListPastBudget(before, after, message) {
  if (after > LIST_BUDGET_BYTES && after > before) refuse(message);
}
