// Runs the scheduled actions of the connected bot at their UTC time: a message sent to a channel, or a
// published command run as a chosen member. It looks every second while the bot is connected; one
// attempt runs at a time for each bot started, under that bot's session, and its outcome becomes the
// schedule's `lastStatus`.

import { ChannelReplies, SILENT_MENTIONS } from '../discord/adapters/replies.js';
import { TOO_MANY_RUNS, triggerRefusal } from '../discord/commands/gate.js';
import { executeWorkflow, triggerOfDocument } from '../discord/commands/runner.js';
import { describeDiscordFailure } from '../discord/failures.js';
import { keepOutcome } from '../runtime/bot-session.js';
import { dueRun } from './due.js';

const TICK_MS = 1000;

class ScheduleFailure extends Error {
  constructor(message, { logged = false } = {}) {
    super(message);
    this.logged = logged;
  }
}

export class Scheduler {
  #engine;
  #store;
  #clock;
  /** @type {NodeJS.Timeout | null} */
  #timer = null;
  /**
   * The sessions whose due schedules are being run: one attempt at a time for each bot started, none
   * of them waiting for what a stopped one still waits for.
   * @type {WeakSet<import('../runtime/bot-session.js').BotSession>}
   */
  #running = new WeakSet();
  /** Bots whose unfinished attempts from an earlier engine have been marked. */
  #checked = new Set();

  constructor(engine, store, clock = Date.now) {
    this.#engine = engine;
    this.#store = store;
    this.#clock = clock;
  }

  start() {
    this.#timer = setInterval(() => this.tick(), TICK_MS);
    this.#timer.unref();
  }

  async tick() {
    const { runtime } = this.#engine;
    const { session, applicationId } = runtime;
    if (!session || this.#running.has(session) || runtime.state !== 'connected' || !applicationId) return;
    this.#running.add(session);
    try {
      await session.run(() => this.#runDue(session, applicationId));
    } catch (error) {
      this.#engine.log.failure('error', `Planification : ${describeDiscordFailure(error)}`, error);
    } finally {
      this.#running.delete(session);
    }
  }

  async #runDue(session, applicationId) {
    // Engines of other bots share engine.db: only this bot's attempts can be known to be cut short.
    if (!this.#checked.has(applicationId)) {
      this.#store.markInterrupted(applicationId);
      this.#checked.add(applicationId);
    }
    for (const entry of this.#store.all(applicationId)) {
      if (session.ended || this.#engine.runtime.state !== 'connected') break;
      await this.#consider(session, applicationId, entry);
    }
  }

  async #consider(session, applicationId, entry) {
    if (!entry.schedule.enabled) return;
    const now = this.#clock();
    const due = dueRun(
      { nextAt: Date.parse(entry.stored.nextAt), intervalMinutes: entry.schedule.intervalMinutes },
      now,
    );
    if (!due) return;
    const nextAt = due.nextAt === null ? null : new Date(due.nextAt).toISOString();
    if (!this.#store.claim(applicationId, entry, { nextAt, enabled: due.nextAt !== null })) return;
    const at = new Date(now).toISOString().slice(0, 16).replace('T', ' ') + ' UTC';
    const merged = due.missed > 1 ? ` · ${due.missed} échéances regroupées` : '';
    let status;
    try {
      const done = await this.#attempt(session.client, entry);
      status = `${done} le ${at}${merged}`;
    } catch (error) {
      const reason = error instanceof ScheduleFailure ? error.message : describeDiscordFailure(error);
      status = `Échec le ${at} : ${reason}`;
      if (!error.logged)
        this.#engine.log.failure('error', `Planification « ${entry.schedule.name} » : ${reason}`, error);
    }
    // What became of the attempt is kept, even when the bot stopped while it went on.
    keepOutcome(() => this.#store.finish(applicationId, entry, status));
  }

  async #attempt(client, { guildId, schedule }) {
    const guild = client.guilds.cache.get(guildId);
    if (!guild) throw new ScheduleFailure('le bot n’est pas présent sur ce serveur.');
    const channel = guild.channels.cache.get(schedule.channelId);
    if (!channel?.isTextBased?.()) throw new ScheduleFailure('salon introuvable.');
    if ((schedule.kind ?? 'message') === 'message') {
      await channel.send({ content: schedule.text, allowedMentions: SILENT_MENTIONS });
      return 'Envoyé';
    }
    await this.#runCommand(guild, channel, schedule);
    return 'Commande exécutée';
  }

  async #runCommand(guild, channel, schedule) {
    const engine = this.#engine;
    const row =
      schedule.workflowId && engine.discord.workflows.byId(engine.runtime.applicationId, guild.id, schedule.workflowId);
    if (!row?.published || !row.enabled) throw new ScheduleFailure('la commande n’est plus publiée ou est désactivée.');
    const document = row.published;
    const trigger = triggerOfDocument(document);
    if (trigger.ephemeral) throw new ScheduleFailure('la commande doit utiliser une réponse publique.');
    if (hasInteractiveBlock(document))
      throw new ScheduleFailure('les boutons, menus et formulaires interactifs sont exclus des planifications.');
    const member = schedule.actorId ? await currentMember(guild, schedule.actorId) : null;
    if (!member) throw new ScheduleFailure('membre de la planification introuvable sur ce serveur.');
    const permissions = member.permissionsIn(channel).bitfield;
    const refusal = triggerRefusal(trigger, {
      roleIds: [...member.roles.cache.keys()],
      channelId: channel.id,
      permissions,
    });
    if (refusal) throw new ScheduleFailure(refusal);
    const parameters = schedule.parameters ?? {};
    const missing = (trigger.options ?? []).find(
      (option) => option.required && !(parameters[option.name] ?? '').trim(),
    );
    if (missing) throw new ScheduleFailure(`paramètre obligatoire ${missing.name} manquant.`);
    const slot = engine.discord.runSlots.tryTake();
    if (!slot) throw new ScheduleFailure(TOO_MANY_RUNS);
    let outcome;
    try {
      outcome = await executeWorkflow(engine, {
        document,
        guild,
        member,
        channelId: channel.id,
        permissions,
        replies: new ChannelReplies(channel),
        options: parameters,
      });
    } finally {
      slot.release();
    }
    if (!outcome.ok) throw new ScheduleFailure(outcome.message, { logged: true });
  }
}

// Discord's codes for a member or a user that does not exist (any more).
const UNKNOWN_MEMBER_CODES = new Set([10007, 10013]);

/**
 * The member as Discord knows them now, or null when they are no longer on the server. discord.js's
 * cached member keeps the roles it was first seen with: the bot's own role changes (a role block of an
 * earlier run) and, without member events, anyone else's leave it as it was.
 */
async function currentMember(guild, memberId) {
  try {
    return await guild.members.fetch({ user: memberId, force: true });
  } catch (error) {
    if (UNKNOWN_MEMBER_CODES.has(error?.code)) return null;
    throw error;
  }
}

const INTERACTIVE_KINDS = new Set(['menu', 'button', 'form']);

/** Whether the document, or a reusable block inside it, waits for a member's answer. */
function hasInteractiveBlock(document) {
  return document.nodes.some(
    (node) =>
      INTERACTIVE_KINDS.has(node.kind) || (node.kind === 'composition' && hasInteractiveBlock(node.data.document)),
  );
}
