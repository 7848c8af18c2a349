// Reads another process's memory through /proc, as a debugger would (the caller must be allowed to
// trace it: the same user, and its ancestor where Yama asks for one).
import { closeSync, openSync, readFileSync, readSync } from 'node:fs';

// glibc gives each thread arena heaps of 64 MiB, aligned on their size; the main arena is the [heap].
const ARENA_HEAP_SIZE = 64n * 1024n * 1024n;
const PAGE_SIZE = 4096n;
// glibc's heap_info, at the start of each arena heap: the arena, the previous heap of the same arena
// (none for the first, which holds the arena right after this header), the size in use, then the size
// made readable and writable.
const HEAP_INFO_FIELDS = 4;
const ARENA_AFTER_HEADER_MAX = 64n;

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

function readHeapInfo(memory, address) {
  const header = Buffer.alloc(HEAP_INFO_FIELDS * 8);
  readSync(memory, header, 0, header.length, address);
  const [arena, previous, size, readable] = [0, 1, 2, 3].map((field) => header.readBigUInt64LE(field * 8));
  return { arena, previous, size, readable };
}

/**
 * The glibc arena heap headed at `address` (64 MiB-aligned, in the anonymous `mapping`), as
 * { start, end } over its readable part, or null where the header is not glibc's: other allocators
 * (WebKit's) map regions that may start on the same alignment by chance. The kernel merges a heap
 * with an adjacent mapping of the same rights (a full heap with the next heap of its arena, a heap
 * with a mapping placed right under it), so the heap may lie inside a larger mapping.
 */
function arenaHeapAt(memory, mapping, address) {
  const { arena, previous, size, readable } = readHeapInfo(memory, address);
  const end = address + readable;
  const shaped = readable > 0n && readable <= ARENA_HEAP_SIZE && readable % PAGE_SIZE === 0n && size <= readable;
  const bounded = end === mapping.end || (readable === ARENA_HEAP_SIZE && end < mapping.end);
  const chained =
    previous === 0n
      ? arena > address && arena - address <= ARENA_AFTER_HEADER_MAX
      : previous % ARENA_HEAP_SIZE === 0n && previous !== address;
  return shaped && bounded && chained ? { start: address, end } : null;
}

/** The thread arena heaps that lie in the anonymous `mapping`. */
function arenaHeapsIn(memory, mapping) {
  const heaps = [];
  const first = ((mapping.start + ARENA_HEAP_SIZE - 1n) / ARENA_HEAP_SIZE) * ARENA_HEAP_SIZE;
  for (let address = first; address < mapping.end; address += ARENA_HEAP_SIZE) {
    const heap = arenaHeapAt(memory, mapping, address);
    if (heap) heaps.push(heap);
  }
  return heaps;
}

/** The memory ranges that glibc's allocator serves: the main heap and the thread arena heaps. */
function allocatorMappings(pid, memory) {
  return writableMappings(pid).flatMap((mapping) => {
    if (mapping.name === '[heap]') return [mapping];
    return mapping.name === '' ? arenaHeapsIn(memory, mapping) : [];
  });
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
