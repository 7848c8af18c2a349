// An engine that answers every request {"bytes": n} with a reply line of n bytes, its line feed
// included: {"ok":true,"result":"xx…x"}.
'use strict';

const fs = require('node:fs');
const readline = require('node:readline');

const opening = '{"ok":true,"result":"';
const closing = '"}\n';

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const { bytes } = JSON.parse(line);
  const reply = Buffer.alloc(bytes, 'x');
  reply.write(opening, 0);
  reply.write(closing, bytes - closing.length);
  for (let written = 0; written < reply.length;) written += fs.writeSync(1, reply, written);
});
