// Publishing a workflow as a slash command of its server, and checking what Discord holds for it.
// A command is kept by its Discord id: publishing again edits that command (a rename included) and
// never creates a second one; other commands of the server, /ping and /vorlane-mod among them, are
// never touched.

import { validateWorkflow, WorkflowError } from '@vorlane/model';
import { refuse } from '../../protocol/reply.js';
import { describeDiscordFailure } from '../failures.js';
import { commandBodyOf } from './command-body.js';

const UNKNOWN_COMMAND = 'Commande introuvable sur ce serveur.';
const UNKNOWN_ON_DISCORD = 10063;

export async function publishWorkflow(engine, { guildId, id }) {
  const { runtime, log, changed } = engine;
  const workflows = engine.discord.workflows;
  const row = workflows.byId(runtime.applicationId, guildId, id) ?? refuse(UNKNOWN_COMMAND);
  if (!row.enabled) refuse('Réactivez cette commande avant de la publier.');
  const document = validDocument(row.draft);
  if (workflows.nameTaken(runtime.applicationId, guildId, id, document.name)) {
    refuse(`Une autre commande publiée sur ce serveur s’appelle déjà /${document.name}.`);
  }
  const guild = guildOf(runtime, guildId);
  let command;
  try {
    command = await saveCommand(guild.client, guildId, row.commandId, commandBodyOf(document));
  } catch (error) {
    const reason = describeDiscordFailure(error);
    log.error(`Publication de /${document.name} impossible sur ${guild.name} : ${reason}`);
    refuse(reason);
  }
  if (
    !workflows.markPublished(runtime.applicationId, guildId, id, {
      revision: row.revision,
      document,
      commandId: command.id,
    })
  ) {
    refuse('Le brouillon a changé pendant la publication. Publiez à nouveau.');
  }
  changed();
  log.info(`Commande /${document.name} publiée sur ${guild.name} (version ${row.revision}).`);
  return engine.workflows.get(runtime.applicationId, guildId, id);
}

export async function inspectWorkflow(engine, { guildId, id }) {
  const { runtime } = engine;
  const row = engine.discord.workflows.byId(runtime.applicationId, guildId, id) ?? refuse(UNKNOWN_COMMAND);
  const checkedAt = new Date().toISOString();
  if (!row.published || !row.commandId)
    return { status: 'not_published', checkedAt, expectedName: row.draft?.name ?? '' };
  const expectedName = row.published.name;
  const guild = guildOf(runtime, guildId);
  let command;
  try {
    command = await guild.client.application.commands.fetch(row.commandId, { guildId, force: true });
  } catch (error) {
    if (error?.code === UNKNOWN_ON_DISCORD || error?.status === 404)
      return { status: 'missing', checkedAt, expectedName };
    refuse(describeDiscordFailure(error));
  }
  const status = command.name === expectedName ? 'registered' : 'different_name';
  return { status, checkedAt, actualName: command.name, expectedName };
}

async function saveCommand(client, guildId, commandId, body) {
  if (commandId) {
    try {
      return await client.application.commands.edit(commandId, body, guildId);
    } catch (error) {
      // Deleted on Discord meanwhile: publish it anew.
      if (error?.code !== UNKNOWN_ON_DISCORD && error?.status !== 404) throw error;
    }
  }
  return client.application.commands.create(body, guildId);
}

function validDocument(draft) {
  try {
    return validateWorkflow(draft);
  } catch (error) {
    if (error instanceof WorkflowError) refuse(error.message);
    throw error;
  }
}

export function guildOf(runtime, guildId) {
  const guild = runtime.connectedClient().guilds.cache.get(guildId);
  if (!guild) refuse('Le bot n’est pas présent sur ce serveur.');
  return guild;
}
