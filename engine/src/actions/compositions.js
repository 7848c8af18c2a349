// Reusable blocks: the composition library of a server.

import { validateWorkflow } from '@vorlane/model';

/** @satisfies {import('./index.js').ActionTable} */
export const compositionActions = {
  listCompositions(engine, { guildId }) {
    return engine.compositions.list(engine.runtime.applicationId, guildId);
  },

  saveComposition(engine, { guildId, id, name, document }) {
    const checked = validateWorkflow(document);
    const record = engine.compositions.save(engine.runtime.applicationId, guildId, { id, name, document: checked });
    engine.log.info(`Bloc réutilisable « ${name} » enregistré (révision ${record.revision}).`);
    return record;
  },
};
