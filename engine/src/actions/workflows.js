// Saved slash commands: list, save (optimistic revision, one version per save), history, restore,
// enable and disable. Publishing on Discord is a separate concern.

import { validateWorkflow } from '@vorlane/model';

/** @satisfies {import('./index.js').ActionTable} */
export const workflowActions = {
  listWorkflows(engine, { guildId }) {
    return engine.workflows.list(engine.runtime.applicationId, guildId);
  },

  saveWorkflow(engine, { guildId, id, expectedRevision, draft }) {
    const document = validateWorkflow(draft);
    const record = engine.workflows.save(engine.runtime.applicationId, guildId, {
      id,
      expectedRevision,
      draft: document,
    });
    engine.log.info(`Commande /${document.name} enregistrée (révision ${record.revision}).`);
    return record;
  },

  listWorkflowVersions(engine, { guildId, id, page }) {
    return engine.workflows.versions(engine.runtime.applicationId, guildId, id, page ?? 1);
  },

  getWorkflowVersion(engine, { guildId, id, revision }) {
    return engine.workflows.version(engine.runtime.applicationId, guildId, id, revision);
  },

  restoreWorkflowVersion(engine, { guildId, id, revision, expectedRevision }) {
    const record = engine.workflows.restore(engine.runtime.applicationId, guildId, { id, revision, expectedRevision });
    engine.log.info(`Commande /${record.draft.name} : version ${revision} restaurée comme brouillon.`);
    return record;
  },

  setWorkflowEnabled(engine, { guildId, id, enabled }) {
    const record = engine.workflows.setEnabled(engine.runtime.applicationId, guildId, id, enabled);
    engine.log.info(`Commande /${record.draft.name} ${enabled ? 'activée' : 'désactivée'}.`);
    engine.events.emit('workflowsChanged', { applicationId: engine.runtime.applicationId, guildId });
    return record;
  },
};
