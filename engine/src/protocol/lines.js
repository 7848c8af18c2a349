// The engine's line protocol: one JSON request per line on standard input, one JSON reply per line on
// standard output, served one at a time in arrival order. Discord events keep being handled between
// requests because every wait is asynchronous.

import { createInterface } from 'node:readline';
import { writeReplyLine } from './output.js';
import { failure } from './reply.js';

const UNREADABLE_REQUEST = 'Requête invalide.';

/**
 * Reads requests until standard input closes, then calls `onClose` once every pending request has
 * been answered. `serve(request)` returns the reply, either an object or an already serialized string.
 */
export function serveLines(serve, onClose) {
  const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
  let pending = Promise.resolve();

  lines.on('line', (line) => {
    pending = pending.then(() => answer(serve, line));
  });
  lines.on('close', () => {
    pending.then(onClose);
  });
}

async function answer(serve, line) {
  let reply;
  const request = parseRequest(line);
  if (request === undefined) {
    reply = failure(UNREADABLE_REQUEST);
  } else {
    reply = await serve(request);
  }
  writeReplyLine(typeof reply === 'string' ? reply : JSON.stringify(reply));
}

function parseRequest(line) {
  try {
    const value = JSON.parse(line);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : undefined;
  } catch {
    return undefined;
  }
}
