// Scheduled actions of a server: list, save and delete. Running them is the scheduler's concern.

import { SCHEDULE_UNKNOWN } from '../storage/schedule-store.js';
import { refuse } from '../protocol/reply.js';

const MESSAGES = {
  workflowMissing: 'Choisissez une commande publiée.',
  workflowUnpublished: 'Cette commande n’est pas publiée : publiez-la avant de la planifier.',
  actorMissing: 'Renseignez l’identifiant du membre qui exécute la commande.',
};

/**
 * Refuses a command schedule without its command and member, or whose command this server does not
 * hold. A schedule saved from the page must name a published command; an imported one may name a
 * command imported with it, which is published later (the scheduler runs published commands only).
 */
export function checkScheduledWorkflow(engine, guildId, schedule, { requirePublished = true } = {}) {
  if (schedule.kind !== 'workflow') return;
  if (!schedule.workflowId) refuse(MESSAGES.workflowMissing);
  if (!schedule.actorId) refuse(MESSAGES.actorMissing);
  const record = engine.workflows.get(engine.runtime.applicationId, guildId, schedule.workflowId);
  if (requirePublished && !record.published) refuse(MESSAGES.workflowUnpublished);
}

/** @satisfies {import('./index.js').ActionTable} */
export const scheduleActions = {
  listSchedules(engine, { guildId }) {
    return engine.schedules.list(engine.runtime.applicationId, guildId);
  },

  saveSchedule(engine, { guildId, schedule }) {
    const applicationId = engine.runtime.applicationId;
    if (schedule.id !== undefined && !engine.schedules.has(applicationId, guildId, schedule.id))
      refuse(SCHEDULE_UNKNOWN);
    checkScheduledWorkflow(engine, guildId, schedule);
    const saved = engine.schedules.put(applicationId, guildId, { ...schedule, id: schedule.id ?? crypto.randomUUID() });
    engine.events.emit('schedulesChanged', { applicationId, guildId });
    engine.log.info(`Planification « ${saved.name} » enregistrée.`);
    return saved;
  },

  deleteSchedule(engine, { guildId, id }) {
    engine.schedules.remove(engine.runtime.applicationId, guildId, id);
    engine.events.emit('schedulesChanged', { applicationId: engine.runtime.applicationId, guildId });
    engine.log.info('Planification supprimée.');
  },
};
