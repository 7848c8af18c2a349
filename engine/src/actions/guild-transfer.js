// Export and import of a server's settings: modules, ticket settings, schedules, reusable blocks and
// commands. An export holds no token and no sanction history. An import is checked whole before
// anything is written, then written in one transaction; it replaces the modules and ticket settings
// and adds or replaces schedules, reusable blocks and commands by id.

import {
  ENGINE_REQUEST_MAX_BYTES,
  GUILD_BACKUP_MAX_BYTES,
  NAME_MAX_LENGTH,
  checkModulesConfig,
  defaultModulesConfig,
  frenchIssues,
  scheduleSchema,
  ticketConfigSchema,
  uuidSchema,
  validateWorkflow,
} from '@vorlane/model';
import { refuse } from '../protocol/reply.js';
import { storedDocument } from '../storage/stored-json.js';
import { inTransaction } from '../storage/sqlite.js';
import { memberEventsWarning } from './modules.js';
import { checkScheduledWorkflow } from './schedules.js';

const FORMAT = 'vorlane-guild';
const VERSION = 1;
const EXPORT_KEYS = [
  'format',
  'version',
  'exportedAt',
  'applicationId',
  'guildId',
  'modules',
  'tickets',
  'schedules',
  'compositions',
  'workflows',
];
const INVALID = 'Fichier d’export Vorlane invalide.';

const EXPORT_TOO_LARGE =
  'Export impossible : les réglages de ce serveur dépassent 256 Ko une fois écrits et ne pourraient pas être réimportés. Supprimez des commandes ou des blocs réutilisables inutilisés, puis réessayez.';

/**
 * The server's settings, refused when they could not come back: the file as the page writes it
 * (two-space indentation) and the import request that carries it must both fit the relay's bound.
 */
export function exportGuild(engine, guildId) {
  const backup = guildBackup(engine, guildId);
  const file = Buffer.byteLength(JSON.stringify(backup, null, 2));
  const request = Buffer.byteLength(JSON.stringify({ action: 'importGuild', guildId, backup }));
  if (file > GUILD_BACKUP_MAX_BYTES || request > ENGINE_REQUEST_MAX_BYTES) refuse(EXPORT_TOO_LARGE);
  return backup;
}

function guildBackup(engine, guildId) {
  const applicationId = engine.runtime.applicationId;
  return {
    format: FORMAT,
    version: VERSION,
    exportedAt: new Date().toISOString(),
    applicationId,
    guildId,
    // Settings damaged on disk are left out, as those of a server never configured.
    modules: engine.modules.intact(applicationId, guildId) ?? defaultModulesConfig(),
    tickets: engine.ticketSettings.intact(applicationId, guildId) ?? null,
    schedules: engine.schedules.list(applicationId, guildId).map(({ lastStatus, ...schedule }) => schedule),
    // Each document checked whole: one damaged on disk is left out of the file, which stays importable.
    compositions: engine.compositions
      .list(applicationId, guildId, storedDocument)
      .map(({ id, name, document }) => ({ id, name, document })),
    workflows: engine.workflows
      .list(applicationId, guildId, storedDocument)
      .map(({ id, enabled, draft }) => ({ id, enabled, draft })),
  };
}

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function requireKeys(value, keys, where) {
  if (!isObject(value)) refuse(`${INVALID} Objet attendu : ${where}.`);
  const extra = Object.keys(value).find((key) => !keys.includes(key));
  if (extra !== undefined) refuse(`${INVALID} Clé inconnue : ${where}.${extra}.`);
  const missing = keys.find((key) => !Object.hasOwn(value, key));
  if (missing !== undefined) refuse(`${INVALID} Clé absente : ${where}.${missing}.`);
}

function parseWith(schema, value, where) {
  const result = schema.safeParse(value, frenchIssues);
  if (!result.success) refuse(`${where} : ${result.error.issues[0].message}`);
  return result.data;
}

function inWorkflow(where, work) {
  try {
    return work();
  } catch (error) {
    if (error?.name === 'WorkflowError') refuse(`${where} : ${error.message}`);
    throw error;
  }
}

function listOf(value, where) {
  if (!Array.isArray(value)) refuse(`${INVALID} Liste attendue : ${where}.`);
  return value;
}

/** The whole backup, checked; refuses at the first fault with a sentence that says where. */
function readBackup(backup) {
  requireKeys(backup, EXPORT_KEYS, 'export');
  if (backup.format !== FORMAT || backup.version !== VERSION) refuse(INVALID);
  const modules = checkModulesConfig(backup.modules);
  if (!modules.success) refuse(`Modules : ${modules.problems[0].message}`);
  const tickets = backup.tickets === null ? null : parseWith(ticketConfigSchema, backup.tickets, 'Tickets');
  const schedules = listOf(backup.schedules, 'schedules').map((item, index) => {
    const schedule = parseWith(scheduleSchema, item, `Planification ${index + 1}`);
    if (schedule.id === undefined) refuse(`Planification ${index + 1} : identifiant absent.`);
    return schedule;
  });
  const compositions = listOf(backup.compositions, 'compositions').map((item, index) => {
    const where = `Bloc réutilisable ${index + 1}`;
    requireKeys(item, ['id', 'name', 'document'], `compositions[${index}]`);
    parseWith(uuidSchema, item.id, where);
    if (typeof item.name !== 'string' || item.name.length < 1 || item.name.length > NAME_MAX_LENGTH) {
      refuse(`${where} : nom de 1 à ${NAME_MAX_LENGTH} caractères attendu.`);
    }
    return { id: item.id, name: item.name, document: inWorkflow(where, () => validateWorkflow(item.document)) };
  });
  const workflows = listOf(backup.workflows, 'workflows').map((item, index) => {
    const where = `Commande ${index + 1}`;
    requireKeys(item, ['id', 'enabled', 'draft'], `workflows[${index}]`);
    parseWith(uuidSchema, item.id, where);
    if (typeof item.enabled !== 'boolean') refuse(`${where} : « enabled » doit être vrai ou faux.`);
    return { id: item.id, enabled: item.enabled, draft: inWorkflow(where, () => validateWorkflow(item.draft)) };
  });
  return { modules: modules.data, tickets, schedules, compositions, workflows };
}

export function importGuild(engine, guildId, backup) {
  const applicationId = engine.runtime.applicationId;
  const content = readBackup(backup);
  inTransaction(engine.db, () => {
    for (const { id, enabled, draft } of content.workflows) {
      engine.workflows.put(applicationId, guildId, id, draft, 'imported');
      engine.workflows.putEnabled(applicationId, guildId, id, enabled);
    }
    for (const { id, name, document } of content.compositions)
      engine.compositions.put(applicationId, guildId, id, name, document);
    for (const schedule of content.schedules) {
      checkScheduledWorkflow(engine, guildId, schedule, { requirePublished: false });
      engine.schedules.put(applicationId, guildId, schedule);
    }
    if (content.tickets) engine.ticketSettings.put(applicationId, guildId, content.tickets);
    engine.modules.put(applicationId, guildId, content.modules);
  });
  engine.changed();
  engine.events.emit('modulesChanged', { applicationId, guildId, config: content.modules });
  engine.events.emit('schedulesChanged', { applicationId, guildId });
  engine.events.emit('workflowsChanged', { applicationId, guildId });
  engine.log.info('Réglages du serveur importés.');
  const warning = memberEventsWarning(engine, content.modules);
  if (warning) engine.log.warn(warning);
  return content.modules;
}

/** @satisfies {import('./index.js').ActionTable} */
export const guildTransferActions = {
  exportGuild(engine, { guildId }) {
    return exportGuild(engine, guildId);
  },
  importGuild(engine, { guildId, backup }) {
    return importGuild(engine, guildId, backup);
  },
};
