// The memory reader of the window tests, on a real process whose C allocator holds known copies.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copiesInAllocatorHeap } from './support/process-memory.mjs';

const ARENA_COPIES = process.env.VORLANE_ARENA_COPIES;

test('counts every copy in a thread arena that spans several heaps, merged ones included', async (t) => {
  const text = `Copy${process.pid}${Date.now().toString(36)}-of-a-secret`;
  const child = spawn(ARENA_COPIES, [text], { stdio: ['pipe', 'pipe', 'inherit'] });
  t.after(() => child.stdin.end());
  const [line] = await once(createInterface({ input: child.stdout }), 'line');
  const [pid, written] = line.split(' ').map(Number);
  assert.ok(written > 16, 'copies spread over several heaps');
  assert.equal(copiesInAllocatorHeap(pid, text), written);
});
