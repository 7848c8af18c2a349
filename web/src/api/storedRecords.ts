import {
  checkModulesConfig,
  DAMAGED_RECORD,
  DAMAGED_VERSION,
  scheduleSchema,
  ticketConfigSchema,
  validateWorkflow,
  type CompositionRecord,
  type ModulesConfig,
  type ScheduleItem,
  type TicketConfig,
  type WorkflowRecord,
  type WorkflowVersionEntry,
  type WorkflowVersionPage,
} from "@vorlane/model";

// What the engine answers from its stores, read where it enters the interface. A record damaged on disk
// since it was written (a flipped bit, a document changed into another shape) never reaches a page as
// if it were whole: a list leaves it out, hiding none of the others, and a record asked for on its own
// is refused with a French sentence, which the page shows as it shows any failed load.

type Reader = (result: unknown) => unknown;

/** `read`'s value, or a failure with `sentence` whatever `read` failed on. */
function whole<T>(read: () => T, sentence: string): T {
  try {
    return read();
  } catch {
    throw new Error(sentence);
  }
}

/** The items of a list that `read` takes; one it refuses is left out. */
function intactItems<T>(read: (item: unknown) => T): Reader {
  return (result) => {
    if (!Array.isArray(result)) throw new Error(DAMAGED_RECORD);
    return result.flatMap((item: unknown) => {
      try {
        return [read(item)];
      } catch {
        return [];
      }
    });
  };
}

/** A command whose draft, and published copy when it has one, are valid documents. */
function workflowRecord(value: unknown): WorkflowRecord {
  const record = value as WorkflowRecord;
  const draft = validateWorkflow(record.draft);
  if (record.published === undefined) return { ...record, draft };
  return { ...record, draft, published: validateWorkflow(record.published) };
}

function compositionRecord(value: unknown): CompositionRecord {
  const record = value as CompositionRecord;
  return { ...record, document: validateWorkflow(record.document) };
}

function scheduleItem(value: unknown): ScheduleItem {
  const { lastStatus, ...schedule } = value as ScheduleItem;
  if (lastStatus !== undefined && typeof lastStatus !== "string") throw new Error(DAMAGED_RECORD);
  scheduleSchema.parse(schedule);
  return value as ScheduleItem;
}

/**
 * A history entry: one whose stored document the engine could not read is marked damaged, names nothing
 * and counts no block.
 */
function versionEntry(value: unknown): WorkflowVersionEntry {
  const { damaged, ...entry } = value as WorkflowVersionEntry;
  return {
    ...entry,
    name: typeof entry.name === "string" ? entry.name : "",
    blocks: typeof entry.blocks === "number" ? entry.blocks : 0,
    ...(damaged === true ? { damaged } : {}),
  };
}

function versionPage(result: unknown): WorkflowVersionPage {
  const page = result as WorkflowVersionPage;
  return { ...page, versions: intactItems(versionEntry)(page?.versions) as WorkflowVersionEntry[] };
}

function modulesSettings(result: unknown): ModulesConfig {
  const check = checkModulesConfig(result);
  if (!check.success) throw new Error(DAMAGED_RECORD);
  return check.data;
}

function ticketSettings(result: unknown): TicketConfig | null {
  return result === null ? null : whole(() => ticketConfigSchema.parse(result), DAMAGED_RECORD);
}

const readers: Readonly<Record<string, Reader>> = {
  listWorkflows: intactItems(workflowRecord),
  listCompositions: intactItems(compositionRecord),
  listSchedules: intactItems(scheduleItem),
  listWorkflowVersions: versionPage,
  getWorkflowVersion: (result) => whole(() => validateWorkflow(result), DAMAGED_VERSION),
  restoreWorkflowVersion: (result) => whole(() => workflowRecord(result), DAMAGED_VERSION),
  loadModules: modulesSettings,
  loadTickets: ticketSettings,
};

/** The engine's answer to `action` as the pages may take it. */
export function storedAnswer(action: string, result: unknown): unknown {
  return Object.hasOwn(readers, action) ? readers[action]!(result) : result;
}
