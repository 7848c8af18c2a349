// Where a run's messages go. From a member's interaction: the deferred answer first, then follow-ups,
// ephemeral when the trigger says so. From a schedule: the schedule's channel, publicly.
// Mentions never notify anyone.

const EPHEMERAL = 64;
export const SILENT_MENTIONS = Object.freeze({ parse: [] });
const DONE = 'Commande exécutée.';

export class InteractionReplies {
  interactive = true;
  #interaction;
  #ephemeral;
  #answered = false;

  constructor(interaction, ephemeral) {
    this.#interaction = interaction;
    this.#ephemeral = ephemeral;
  }

  async send(payload) {
    const message = { ...payload, allowedMentions: SILENT_MENTIONS };
    if (!this.#answered) {
      this.#answered = true;
      return this.#interaction.editReply(message);
    }
    return this.#interaction.followUp(this.#ephemeral ? { ...message, flags: EPHEMERAL } : message);
  }

  /** Every interaction gets an answer, even a command that posts nothing. */
  async finish() {
    if (!this.#answered) await this.send({ content: DONE });
  }

  async fail(text) {
    const message = { content: `❌ ${text}`, allowedMentions: SILENT_MENTIONS };
    if (!this.#answered) {
      this.#answered = true;
      await this.#interaction.editReply(message);
    } else {
      await this.#interaction.followUp({ ...message, flags: EPHEMERAL });
    }
  }
}

export class ChannelReplies {
  interactive = false;
  #channel;

  constructor(channel) {
    this.#channel = channel;
  }

  send(payload) {
    return this.#channel.send({ ...payload, allowedMentions: SILENT_MENTIONS });
  }

  async finish() {}

  async fail() {}
}
