// The engine's line protocol: one JSON request per line on standard input, one JSON reply per line on
// standard output, served one at a time in arrival order. Discord events keep being handled between
// requests because every wait is asynchronous.

import { ENGINE_REPLY_MAX_BYTES } from '@vorlane/model/src/shared/limits';
import { LineSplitter } from './line-splitter.js';
import { writeReplyLine } from './output.js';
import { GENERIC_FAILURE, failure } from './reply.js';
import { describeStorageFailure } from '../storage/sqlite.js';

const UNREADABLE_REQUEST = 'Requête invalide.';
const REQUEST_TOO_LONG = 'Requête trop volumineuse (256 Ko maximum).';
const REPLY_TOO_LONG = `Réponse trop volumineuse pour être transmise (${ENGINE_REPLY_MAX_BYTES / 1024 / 1024} Mo maximum).`;

/**
 * Reads requests until standard input closes, then calls `onClose` once every pending request has
 * been answered. `serve(request)` returns the reply, either an object or an already serialized string.
 * Only a line feed ends a request: a carriage return is part of the line (and JSON whitespace).
 */
export function serveLines(serve, onClose) {
  let pending = Promise.resolve();
  const splitter = new LineSplitter({
    line: (line) => (pending = pending.then(() => answer(serve, line))),
    tooLong: () => (pending = pending.then(() => writeReplyLine(JSON.stringify(failure(REQUEST_TOO_LONG))))),
  });
  process.stdin.on('data', (chunk) => splitter.push(/** @type {Buffer} */ (chunk)));
  process.stdin.on('end', () => {
    splitter.end();
    pending.then(onClose);
  });
}

// Every line gets exactly one reply, whatever happens while serving it: a fault that escaped its
// action must not leave the program waiting, nor stop the requests behind it.
async function answer(serve, line) {
  let text;
  try {
    const request = parseRequest(line);
    const reply = request === undefined ? failure(UNREADABLE_REQUEST) : await serve(request);
    text = typeof reply === 'string' ? reply : JSON.stringify(reply);
  } catch (error) {
    process.stderr.write(`${error?.stack ?? error}\n`);
    text = JSON.stringify(failure(describeStorageFailure(error) ?? GENERIC_FAILURE));
  }
  writeReplyLine(withinReplyBound(text));
}

// The program reads no longer line than ENGINE_REPLY_MAX_BYTES, its line feed included: a reply that
// would not fit is answered with a refusal, never cut.
function withinReplyBound(text) {
  if (text.length * 3 < ENGINE_REPLY_MAX_BYTES || Buffer.byteLength(text) < ENGINE_REPLY_MAX_BYTES) return text;
  return JSON.stringify(failure(REPLY_TOO_LONG));
}

function parseRequest(line) {
  try {
    const value = JSON.parse(line);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : undefined;
  } catch {
    return undefined;
  }
}
