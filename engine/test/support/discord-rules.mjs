// Discord's rules for the request bodies that the bot sends: the schemas of Discord's published API
// description, and on top the documented limits that the description leaves out. A refusal carries
// Discord's own status, code and body, so that the engine meets here what it would meet on Discord.

import * as api from 'discord-api-spec/zod';

export const CONTENT_MAX = 2000;
const EMBEDS_TOTAL_MAX = 6000;
const MODAL_COMPONENTS_MAX = 5;
export const GUILD_COMMANDS_MAX = 100;
const COMMAND_NAME = /^[-_'\p{L}\p{N}\p{sc=Deva}\p{sc=Thai}]{1,32}$/u;
const LINK_STYLE = 5;

/** A refusal as Discord writes it: `status`, a JSON `body`, optional `headers`. */
export function refusal(status, code, message, more = {}) {
  return { status, body: { message, code, ...more } };
}

export const REFUSALS = {
  emptyMessage: () => refusal(400, 50006, 'Cannot send an empty message'),
  missingPermissions: () => refusal(403, 50013, 'Missing Permissions'),
  closedDirectMessages: () => refusal(403, 50007, 'Cannot send messages to this user'),
  alreadyAcknowledged: () => refusal(400, 40060, 'Interaction has already been acknowledged.'),
  unknownInteraction: () => refusal(404, 10062, 'Unknown interaction'),
  unknownMessage: () => refusal(404, 10008, 'Unknown Message'),
  unknownChannel: () => refusal(404, 10003, 'Unknown Channel'),
  unknownMember: () => refusal(404, 10007, 'Unknown Member'),
  unknownRole: () => refusal(404, 10011, 'Unknown Role'),
  tooManyCommands: () => refusal(400, 30032, `Maximum number of application commands reached (${GUILD_COMMANDS_MAX})`),
  bulkDeleteTooOld: () => refusal(400, 50034, 'You can only bulk delete messages that are under 14 days old.'),
};

/**
 * Problems at a field: `[{ path: ['embeds', 0, 'title'], code, message }]` becomes Discord's
 * 50035 body, whose `errors` tree names the field.
 */
export function invalidFormBody(problems) {
  const errors = {};
  for (const { path, code, message } of problems) {
    let node = errors;
    for (const key of path) node = node[key] ??= {};
    (node._errors ??= []).push({ code, message });
  }
  return refusal(400, 50035, 'Invalid Form Body', { errors });
}

const problem = (path, code, message) => ({ path, code, message });
const tooLong = (path, max) => problem(path, 'BASE_TYPE_MAX_LENGTH', `Must be ${max} or fewer in length.`);

/** Zod issues in Discord's words; a union is judged by the branch that matches its `type`. */
function problemsOfIssues(issues, prefix = []) {
  return issues.flatMap((issue) => {
    const path = [...prefix, ...issue.path];
    if (issue.code === 'invalid_union') {
      const branches = issue.errors.filter(
        (branch) => !branch.some((i) => i.path.length === 1 && i.path[0] === 'type'),
      );
      const best = (branches.length ? branches : issue.errors).toSorted((a, b) => a.length - b.length)[0];
      return best
        ? problemsOfIssues(best, path)
        : [problem(path, 'UNION_TYPE_CHOICES', 'Value is not one of the valid choices.')];
    }
    if (issue.code === 'too_big') {
      return [
        issue.origin === 'array'
          ? problem(path, 'BASE_TYPE_BAD_LENGTH', `Must be between 0 and ${issue.maximum} in length.`)
          : tooLong(path, issue.maximum),
      ];
    }
    if (issue.code === 'too_small') {
      return [
        issue.origin === 'array'
          ? problem(path, 'BASE_TYPE_BAD_LENGTH', `Must be ${issue.minimum} or more in length.`)
          : problem(path, 'BASE_TYPE_MIN_LENGTH', `Must be ${issue.minimum} or more in length.`),
      ];
    }
    if (issue.code === 'invalid_type' && issue.input === undefined)
      return [problem(path, 'BASE_TYPE_REQUIRED', 'This field is required')];
    return [problem(path, 'BASE_TYPE_INVALID', issue.message)];
  });
}

/** Permission bit sets travel as decimal strings; Discord reads them as the numbers its schemas name. */
const BIT_SET_KEYS = new Set(['default_member_permissions', 'permissions', 'allow', 'deny']);

function asDiscordReads(body) {
  return JSON.parse(JSON.stringify(body ?? {}), (key, value) =>
    BIT_SET_KEYS.has(key) && typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : value,
  );
}

function schemaProblems(schema, body) {
  const parsed = schema.safeParse(asDiscordReads(body), { reportInput: true });
  return parsed.success ? [] : problemsOfIssues(parsed.error.issues);
}

function embedLength(embed) {
  const texts = [
    embed.title,
    embed.description,
    embed.footer?.text,
    embed.author?.name,
    ...(embed.fields ?? []).flatMap((f) => [f.name, f.value]),
  ];
  return texts.reduce((sum, text) => sum + (typeof text === 'string' ? [...text].length : 0), 0);
}

/** What the schemas leave out of a message: the bot's content limit, the embeds' total, buttons' ids. */
function messageLimits(body) {
  const problems = [];
  if (typeof body.content === 'string' && [...body.content].length > CONTENT_MAX)
    problems.push(tooLong(['content'], CONTENT_MAX));
  const total = (body.embeds ?? []).reduce((sum, embed) => sum + embedLength(embed ?? {}), 0);
  if (total > EMBEDS_TOTAL_MAX)
    problems.push(problem(['embeds'], 'MAX_EMBED_SIZE_EXCEEDED', 'Embed size exceeds maximum size of 6000'));
  const seen = new Set();
  (body.components ?? []).forEach((row, r) =>
    (row?.components ?? []).forEach((component, c) => {
      const path = ['components', r, 'components', c, 'custom_id'];
      if (component?.type === 2 && component.style !== LINK_STYLE && !component.custom_id)
        problems.push(problem(path, 'BASE_TYPE_REQUIRED', 'This field is required'));
      if (component?.custom_id && seen.has(component.custom_id))
        problems.push(problem(path, 'COMPONENT_CUSTOM_ID_DUPLICATED', 'Component custom id cannot be duplicated'));
      if (component?.custom_id) seen.add(component.custom_id);
    }),
  );
  return problems;
}

/** Whether a message, as it would stand, shows nothing. */
export function isEmptyMessage(message) {
  const has = (list) => Array.isArray(list) && list.length > 0;
  return (
    !message.content &&
    !has(message.embeds) &&
    !has(message.components) &&
    !has(message.attachments) &&
    !has(message.sticker_ids) &&
    !message.poll
  );
}

const MESSAGE_SCHEMAS = {
  channelCreate: api.MessageCreateRequestSchema,
  channelEdit: api.MessageEditRequestPartialSchema,
  webhookCreate: api.IncomingWebhookRequestPartialSchema,
  webhookEdit: api.IncomingWebhookUpdateRequestPartialSchema,
  callbackCreate: api.IncomingWebhookInteractionRequestSchema,
  callbackUpdate: api.IncomingWebhookUpdateForInteractionCallbackRequestPartialSchema,
};

/** The refusal of a message body of one `kind` (see MESSAGE_SCHEMAS), or null. */
export function judgeMessage(kind, body) {
  const problems = [...schemaProblems(MESSAGE_SCHEMAS[kind], body), ...messageLimits(body ?? {})];
  return problems.length ? invalidFormBody(problems) : null;
}

/** The refusal of an interaction callback body, or null. */
export function judgeCallback(body) {
  switch (body?.type) {
    case 1:
      return null;
    case 4:
    case 5: {
      const problems = schemaProblems(api.CreateMessageInteractionCallbackRequestSchema, body);
      problems.push(...messageLimits(body.data ?? {}).map((p) => ({ ...p, path: ['data', ...p.path] })));
      return problems.length ? invalidFormBody(problems) : null;
    }
    case 6:
    case 7: {
      const problems = schemaProblems(api.UpdateMessageInteractionCallbackRequestSchema, body);
      problems.push(...messageLimits(body.data ?? {}).map((p) => ({ ...p, path: ['data', ...p.path] })));
      return problems.length ? invalidFormBody(problems) : null;
    }
    case 9: {
      const problems = schemaProblems(api.ModalInteractionCallbackRequestSchema, body);
      if ((body.data?.components ?? []).length > MODAL_COMPONENTS_MAX) {
        problems.push(
          problem(
            ['data', 'components'],
            'BASE_TYPE_BAD_LENGTH',
            `Must be between 1 and ${MODAL_COMPONENTS_MAX} in length.`,
          ),
        );
      }
      return problems.length ? invalidFormBody(problems) : null;
    }
    default:
      return invalidFormBody([problem(['type'], 'BASE_TYPE_CHOICES', 'Value must be one of {1, 4, 5, 6, 7, 9}.')]);
  }
}

/** What the schema leaves out of a chat command: the name rule, a description, the options' order. */
function commandLimits(body, path = []) {
  const problems = [];
  const name = body.name;
  if (typeof name === 'string' && (!COMMAND_NAME.test(name) || name !== name.toLowerCase())) {
    problems.push(problem([...path, 'name'], 'APPLICATION_COMMAND_INVALID_NAME', 'Command name is invalid'));
  }
  if ((body.type ?? 1) === 1 && (typeof body.description !== 'string' || body.description.length < 1)) {
    problems.push(problem([...path, 'description'], 'BASE_TYPE_BAD_LENGTH', 'Must be between 1 and 100 in length.'));
  }
  const options = body.options ?? [];
  const names = new Set();
  let optionalSeen = false;
  options.forEach((option, index) => {
    const at = [...path, 'options', index];
    if (names.has(option?.name))
      problems.push(
        problem([...at, 'name'], 'APPLICATION_COMMAND_OPTIONS_NAME_ALREADY_EXISTS', 'Option names must be unique'),
      );
    names.add(option?.name);
    if (option?.type === 1 || option?.type === 2) {
      problems.push(...commandLimits({ ...option, type: 1 }, at));
      return;
    }
    if (option?.required && optionalSeen)
      problems.push(
        problem(
          at,
          'APPLICATION_COMMAND_OPTIONS_REQUIRED_INVALID',
          'Required options must be placed before non-required options',
        ),
      );
    if (!option?.required) optionalSeen = true;
    if (
      typeof option?.name === 'string' &&
      (!COMMAND_NAME.test(option.name) || option.name !== option.name.toLowerCase())
    ) {
      problems.push(problem([...at, 'name'], 'APPLICATION_COMMAND_INVALID_NAME', 'Command name is invalid'));
    }
  });
  return problems;
}

/** The refusal of a command body, created (`create`) or changed in part, or null. */
export function judgeCommand(body, { create }) {
  const schema = create ? api.ApplicationCommandCreateRequestSchema : api.ApplicationCommandPatchRequestPartialSchema;
  const problems = [...schemaProblems(schema, body), ...commandLimits(body ?? {})];
  return problems.length ? invalidFormBody(problems) : null;
}

const CHANNEL_SCHEMAS = {
  create: api.CreateGuildChannelRequestSchema,
  edit: api.UpdateGuildChannelRequestPartialSchema,
};

export function judgeChannel(kind, body) {
  const problems = schemaProblems(CHANNEL_SCHEMAS[kind], body);
  return problems.length ? invalidFormBody(problems) : null;
}

/** A text channel's name as Discord stores it: lower case, dashes for spaces, no stray symbols. */
export function normalisedChannelName(name, type) {
  if (type !== 0) return name;
  return name
    .toLowerCase()
    .replace(/[\s-]+/g, '-')
    .replace(/[^\p{L}\p{N}\p{M}_-]/gu, '')
    .replace(/^-+|-+$/g, '')
    .slice(0, 100);
}
