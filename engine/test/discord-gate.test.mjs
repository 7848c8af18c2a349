import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Cooldowns, RunSlots, cooldownMessage, triggerRefusal } from '../src/discord/commands/gate.js';
import { dueRun } from '../src/schedules/due.js';

const MINUTE = 60_000;
const T0 = Date.parse('2026-12-14T10:00:00.000Z');

test('a schedule runs once when due, missed times merged, and moves to its first time after now', () => {
  const cases = [
    // [nextAt, intervalMinutes, now, expected]
    [T0, 0, T0 - 1, undefined],
    [T0, 0, T0, { missed: 1, nextAt: null }],
    [T0, 0, T0 + 90 * MINUTE, { missed: 1, nextAt: null }],
    [T0, 10, T0, { missed: 1, nextAt: T0 + 10 * MINUTE }],
    [T0, 10, T0 + 9 * MINUTE, { missed: 1, nextAt: T0 + 10 * MINUTE }],
    [T0, 10, T0 + 10 * MINUTE, { missed: 2, nextAt: T0 + 20 * MINUTE }],
    [T0, 10, T0 + 65 * MINUTE, { missed: 7, nextAt: T0 + 70 * MINUTE }],
    [Number.NaN, 10, T0, undefined],
  ];
  for (const [nextAt, intervalMinutes, now, expected] of cases) {
    assert.deepEqual(dueRun({ nextAt, intervalMinutes }, now), expected, `${intervalMinutes} min, now ${now - T0} ms`);
  }
});

test('the trigger refuses roles, channels and permissions it does not allow', () => {
  const open = { allowedRoles: [], allowedChannels: [], permissions: '0' };
  const manageGuild = String(1n << 5n);
  const cases = [
    [open, { roleIds: [], channelId: 'c1', permissions: 0n }, null],
    [{ ...open, allowedRoles: ['r1', 'r2'] }, { roleIds: ['r2'], channelId: 'c1', permissions: 0n }, null],
    [
      { ...open, allowedRoles: ['r1'] },
      { roleIds: ['r2'], channelId: 'c1', permissions: 0n },
      'Votre rôle ne permet pas d’utiliser cette commande.',
    ],
    [
      { ...open, allowedChannels: ['c2'] },
      { roleIds: [], channelId: 'c1', permissions: 0n },
      'Cette commande n’est pas disponible dans ce salon.',
    ],
    [
      { ...open, permissions: manageGuild },
      { roleIds: [], channelId: 'c1', permissions: 1n << 4n },
      'Vous n’avez pas la permission Discord requise pour cette commande.',
    ],
    [{ ...open, permissions: manageGuild }, { roleIds: [], channelId: 'c1', permissions: (1n << 5n) | 1n }, null],
    [{ ...open, permissions: '18446744073709551615' }, { roleIds: [], channelId: 'c1', permissions: 1n << 3n }, null],
  ];
  for (const [trigger, member, expected] of cases)
    assert.equal(triggerRefusal(trigger, member), expected, JSON.stringify(trigger));
});

test('the cooldown counts per key and tells the seconds left', () => {
  let now = T0;
  const cooldowns = new Cooldowns(3600, () => now);
  assert.equal(cooldowns.take('a', 5), 0);
  now += 1200;
  assert.equal(cooldowns.take('a', 5), 4);
  assert.equal(cooldowns.take('b', 5), 0, 'another member is not held back');
  now += 3800;
  assert.equal(cooldowns.take('a', 5), 0);
  assert.equal(cooldowns.take('a', 0), 0, 'no cooldown');
  assert.equal(cooldownMessage(4), 'Patientez encore 4 s avant de relancer cette commande.');
});

test('a cooldown is a length of time: setting the clock back does not lengthen it', (t) => {
  let wallClock = Date.UTC(2026, 0, 1, 12);
  t.mock.method(Date, 'now', () => wallClock);
  const cooldowns = new Cooldowns(3600);
  assert.equal(cooldowns.take('a', 5), 0);
  wallClock -= 3_600_000;
  const wait = cooldowns.take('a', 5);
  assert.ok(wait >= 1 && wait <= 5, `waits ${wait} s`);
});

test('the cooldown table keeps only the runs whose cooldown may still hold', () => {
  let now = T0;
  const cooldowns = new Cooldowns(3600, () => now);
  cooldowns.take('a', 5);
  now += 100_000;
  cooldowns.take('b', 3600);
  now += 100_000;
  cooldowns.take('a', 5);
  cooldowns.take('free', 0);
  assert.equal(cooldowns.size, 2, 'a run without cooldown is not kept');
  now = T0 + 3_750_000;
  // b ran 3,650 s ago, a 3,550 s ago: a run again since is kept, wherever it first ran.
  assert.equal(cooldowns.take('c', 5), 0);
  assert.equal(cooldowns.size, 2);
  assert.equal(cooldowns.take('b', 3600), 0);
  now += 3_600_000;
  assert.equal(cooldowns.take('d', 5), 0);
  assert.equal(cooldowns.size, 1, 'every entry older than the longest cooldown is forgotten');
});

test('at most the bound of runs at once; a freed slot can be taken again; a slot given back after all were freed frees nothing', () => {
  const slots = new RunSlots(8);
  const taken = Array.from({ length: 9 }, () => slots.tryTake());
  assert.deepEqual(
    taken.map((slot) => slot !== null),
    [...Array(8).fill(true), false],
  );
  taken[0].release();
  taken[0].release();
  assert.equal(slots.busy, 7, 'a slot is given back once');
  assert.notEqual(slots.tryTake(), null);
  slots.freeAll();
  const fresh = Array.from({ length: 8 }, () => slots.tryTake());
  for (const old of taken.slice(1, 8)) old.release();
  assert.equal(slots.busy, 8, 'the runs ended by the stop give back nothing of the new ones');
  assert.equal(slots.tryTake(), null);
  for (const slot of fresh) slot.release();
  assert.equal(slots.busy, 0);
});
