// Preloaded into an engine by the memory benchmark (NODE_OPTIONS="--expose-gc --require <this file>"):
// on SIGUSR2 it collects the garbage and writes the heap then in use, in bytes, to the file named by
// HEAP_PROBE_FILE (written beside it and renamed, so that the benchmark never reads half a number).
'use strict';

const { renameSync, writeFileSync } = require('node:fs');

process.on('SIGUSR2', () => {
  global.gc();
  const file = process.env.HEAP_PROBE_FILE;
  writeFileSync(`${file}.partial`, String(process.memoryUsage().heapUsed));
  renameSync(`${file}.partial`, file);
});
