// What a member must satisfy before a command runs: the trigger's roles, channels and permission,
// its cooldown, and the bound on runs going on at once.

import { holdsPermission } from '../permissions.js';

export const ROLE_REFUSED = 'Votre rôle ne permet pas d’utiliser cette commande.';
export const CHANNEL_REFUSED = 'Cette commande n’est pas disponible dans ce salon.';
export const PERMISSION_REFUSED = 'Vous n’avez pas la permission Discord requise pour cette commande.';
export const TOO_MANY_RUNS = 'Trop de commandes sont en cours d’exécution. Réessayez dans un instant.';

/** The first refusal of the trigger for this member, or null. `permissions` is the member's bit set. */
export function triggerRefusal(trigger, { roleIds, channelId, permissions }) {
  if (trigger.allowedRoles.length > 0 && !trigger.allowedRoles.some((role) => roleIds.includes(role)))
    return ROLE_REFUSED;
  if (trigger.allowedChannels.length > 0 && !trigger.allowedChannels.includes(channelId)) return CHANNEL_REFUSED;
  if (!holdsPermission(permissions, BigInt(trigger.permissions))) return PERMISSION_REFUSED;
  return null;
}

/**
 * Per member and command: the time of the last accepted run while its cooldown may still hold. The
 * entries are kept in the order of their runs, so the expired ones are always the first: each run
 * forgets them from the front and never walks the others.
 */
export class Cooldowns {
  /** @type {Map<string, number>} */
  #lastRun = new Map();
  #longestMs;
  #clock;

  /**
   * @param {number} longestSeconds the longest cooldown a command may have
   * @param {() => number} clock milliseconds on a clock that never goes back, whatever is done to the
   *   time of day (a cooldown is a length of time, not a date)
   */
  constructor(longestSeconds, clock = () => performance.now()) {
    this.#longestMs = longestSeconds * 1000;
    this.#clock = clock;
  }

  /** Accepts a run (answers 0) or answers the whole seconds left to wait. */
  take(key, seconds) {
    const now = this.#clock();
    this.#forgetExpired(now);
    const last = this.#lastRun.get(key);
    if (seconds > 0 && last !== undefined && now - last < seconds * 1000) {
      return Math.ceil((seconds * 1000 - (now - last)) / 1000);
    }
    this.#lastRun.delete(key);
    if (seconds > 0) this.#lastRun.set(key, now);
    return 0;
  }

  /** Entries kept: the runs whose cooldown may still hold. */
  get size() {
    return this.#lastRun.size;
  }

  #forgetExpired(now) {
    for (const [key, at] of this.#lastRun) {
      if (now - at < this.#longestMs) return;
      this.#lastRun.delete(key);
    }
  }
}

export function cooldownMessage(seconds) {
  return `Patientez encore ${seconds} s avant de relancer cette commande.`;
}

/**
 * At most `capacity` runs at once; a run that finds no free slot is refused rather than queued. A run
 * holds its slot until it gives it back, or until every slot is freed at once (the bot stopped): a
 * slot given back after that frees nothing of the runs that came since.
 */
export class RunSlots {
  /** @type {Set<object>} */
  #taken = new Set();

  constructor(capacity) {
    this.capacity = capacity;
  }

  /** A slot, given back with its `release`, or null when none is free. */
  tryTake() {
    if (this.#taken.size >= this.capacity) return null;
    const slot = { release: () => this.#taken.delete(slot) };
    this.#taken.add(slot);
    return slot;
  }

  freeAll() {
    this.#taken.clear();
  }

  get busy() {
    return this.#taken.size;
  }
}
