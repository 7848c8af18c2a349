// Reads another process's memory through /proc, as a debugger would (the caller must be allowed to
// trace it: the same user, and its ancestor where Yama asks for one).
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

// glibc gives each thread arena heaps of 64 MiB, aligned on their size; the main arena is the [heap].
const ARENA_HEAP_SIZE = 64n * 1024n * 1024n;
// Where an arena heap's header (glibc's heap_info: arena, previous heap, size, then the size made
// readable and writable) keeps that last size.
const HEAP_READABLE_SIZE_OFFSET = 24;

/** The private writable mappings of `pid`: { start, end, permissions, name }. */
function writableMappings(pid) {
  return readFileSync(`/proc/${pid}/maps`, 'utf8')
    .trim()
    .split('\n')
    .map((line) => {
      const [range, permissions, , , , name = ''] = line.split(/\s+/);
      const [start, end] = range.split('-').map((address) => BigInt(`0x${address}`));
      return { start, end, permissions, name };
    })
    .filter(({ permissions }) => permissions === 'rw-p');
}

/**
 * Whether the anonymous mapping is one of glibc's thread arena heaps: aligned on the heap size and
 * headed by a heap_info that counts the mapping's own size as readable. Other allocators (WebKit's)
 * map regions that may start on the same alignment by chance, and are told apart by that header.
 */
function isArenaHeap(memory, { start, end }) {
  if (start % ARENA_HEAP_SIZE !== 0n || end - start > ARENA_HEAP_SIZE) return false;
  const header = Buffer.alloc(HEAP_READABLE_SIZE_OFFSET + 8);
  readSync(memory, header, 0, header.length, start);
  return header.readBigUInt64LE(HEAP_READABLE_SIZE_OFFSET) === end - start;
}

/** The mappings that glibc's allocator serves: the main heap and the thread arenas. */
function allocatorMappings(pid, memory) {
  return writableMappings(pid).filter(
    (mapping) => mapping.name === '[heap]' || (mapping.name === '' && isArenaHeap(memory, mapping)),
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
    for (const { start, end } of allocatorMappings(pid, memory)) {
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
