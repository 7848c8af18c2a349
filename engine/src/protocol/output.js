// Standard output carries reply lines and nothing else. This module takes the real writer for the
// protocol and sends everything that libraries print (console, process.stdout.write) to standard
// error, which the program discards.

const writeStdout = process.stdout.write.bind(process.stdout);

export function claimStandardOutput() {
  process.stdout.write = /** @type {typeof process.stdout.write} */ (
    (chunk, encoding, callback) => process.stderr.write(chunk, encoding, callback)
  );
  for (const method of ['log', 'info', 'debug', 'trace', 'dir', 'table']) {
    console[method] = (...args) => console.error(...args);
  }
  // A closed standard error (the program passes /dev/null, tests may close it) must never stop the engine.
  process.stderr.on('error', () => {});
  process.stdout.on('error', () => {});
}

export function writeReplyLine(text) {
  writeStdout(text + '\n');
}
