// An engine that answers every request at once with a status reply naming the request it answers. It
// reads and writes with blocking calls, so that the figures measure the program's side rather than an
// event loop.
'use strict';

const fs = require('node:fs');

const input = Buffer.alloc(1 << 16);
let pending = '';
for (;;) {
  const count = fs.readSync(0, input);
  if (count === 0) break;
  pending += input.toString('utf8', 0, count);
  let replies = '';
  let feed;
  while ((feed = pending.indexOf('\n')) >= 0) {
    const request = JSON.parse(pending.slice(0, feed));
    pending = pending.slice(feed + 1);
    replies +=
      JSON.stringify({ ok: true, data: { status: 'stopped' }, profile: request.profile, seq: request.seq }) + '\n';
  }
  if (replies) fs.writeSync(1, replies);
}
