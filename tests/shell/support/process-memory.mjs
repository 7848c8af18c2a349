// Reads another process's memory through /proc, as a debugger would (the caller must be allowed to
// trace it: the same user, and its ancestor where Yama asks for one).
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

// glibc gives each thread arena heaps of 64 MiB, aligned on their size; the main arena is the [heap].
const ARENA_HEAP_SIZE = 64n * 1024n * 1024n;

/** The private writable mappings that glibc's allocator serves: the main heap and the thread arenas. */
function allocatorMappings(pid) {
  return readFileSync(`/proc/${pid}/maps`, 'utf8')
    .trim()
    .split('\n')
    .map((line) => {
      const [range, permissions, , , , name = ''] = line.split(/\s+/);
      const [start, end] = range.split('-').map((address) => BigInt(`0x${address}`));
      return { start, end, permissions, name };
    })
    .filter(
      ({ start, end, permissions, name }) =>
        permissions === 'rw-p' &&
        (name === '[heap]' || (name === '' && start % ARENA_HEAP_SIZE === 0n && end - start <= ARENA_HEAP_SIZE)),
    );
}

/**
 * Counts the places where `text` (as Latin-1 or UTF-8 bytes, and as UTF-16) lies in the memory that
 * `pid`'s C allocator manages, freed blocks included. Memory of other allocators (WebKit's own heap,
 * its JavaScript heap) is left out.
 */
export function copiesInAllocatorHeap(pid, text) {
  const needles = [Buffer.from(text, 'latin1'), Buffer.from(text, 'utf16le')];
  const memory = openSync(`/proc/${pid}/mem`, 'r');
  let count = 0;
  try {
    for (const { start, end } of allocatorMappings(pid)) {
      const bytes = Buffer.alloc(Number(end - start));
      readSync(memory, bytes, 0, bytes.length, start);
      for (const needle of needles) {
        for (let at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) count += 1;
      }
    }
  } finally {
    closeSync(memory);
  }
  return count;
}
