// Runs waiting for a member's answer to a menu, a button or a form. Each wait is keyed by the custom id
// of the component it sent, or by the common stem of a row of buttons (`<stem>:<value>`); only the
// member who ran the command may answer, within the time bound. A wait takes one answer; a button
// that may be pressed again while its run waits (the one that opens a form) has a handler instead.

import { WorkflowError } from '@vorlane/model';

export const ANSWER_EXPIRED = 'Interaction expirée. Relancez la commande.';
export const NOT_YOUR_ANSWER = 'Seul le membre qui a lancé la commande peut répondre.';

export class PendingAnswers {
  #waits = new Map();

  /** Resolves with the member's interaction on `customId`, or fails once `timeoutMs` have passed. */
  wait(customId, userId, timeoutMs) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.#waits.delete(customId);
        reject(new WorkflowError(ANSWER_EXPIRED));
      }, timeoutMs);
      this.#waits.set(customId, {
        userId,
        timer,
        reject,
        resolve: (interaction) => {
          clearTimeout(timer);
          this.#waits.delete(customId);
          resolve(interaction);
        },
      });
    });
  }

  /** Hands every press of `customId` by the member to `handle`, until `forget(customId)`. */
  onEach(customId, userId, handle) {
    this.#waits.set(customId, { userId, resolve: handle });
  }

  /** Drops a wait whose question could not be sent or is over; it then never settles. */
  forget(customId) {
    clearTimeout(this.#waits.get(customId)?.timer);
    this.#waits.delete(customId);
  }

  /** Ends every wait with `error` (the bot stopped): the runs that waited end with it. */
  endAll(error) {
    const waits = [...this.#waits.values()];
    this.#waits.clear();
    for (const wait of waits) {
      clearTimeout(wait.timer);
      wait.reject?.(error);
    }
  }

  /** Hands an interaction to its waiting run; answers a refusal text when there is none for it. */
  deliver(interaction) {
    const id = interaction.customId;
    const wait = this.#waits.get(id) ?? this.#waits.get(id.slice(0, id.lastIndexOf(':')));
    if (!wait) return ANSWER_EXPIRED;
    if (wait.userId !== interaction.user.id) return NOT_YOUR_ANSWER;
    wait.resolve(interaction);
    return null;
  }
}
