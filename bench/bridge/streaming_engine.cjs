// An engine that answers every request with a line that never ends: `x` bytes, `bytesPerMs` of them
// each millisecond, or as fast as the pipe takes them when that is 0. It writes with blocking calls,
// so that it stops when the program stops reading.
'use strict';

const fs = require('node:fs');

const input = Buffer.alloc(1 << 16);
const chunk = Buffer.alloc(1 << 16, 'x');
let pending = '';
while (!pending.includes('\n')) {
  const count = fs.readSync(0, input);
  if (count === 0) process.exit(0);
  pending += input.toString('utf8', 0, count);
}
const { bytesPerMs } = JSON.parse(pending.slice(0, pending.indexOf('\n')));
if (bytesPerMs === 0) {
  for (;;) fs.writeSync(1, chunk);
} else {
  const slice = chunk.subarray(0, bytesPerMs);
  setInterval(() => fs.writeSync(1, slice), 1);
}
