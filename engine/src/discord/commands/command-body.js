// The Discord application command that stands for a published workflow document.

import { INTEGER_OPTION_BOUND, OPTION_TEXT_MAX_LENGTH } from '@vorlane/model';

const OPTION_TYPES = { string: 3, integer: 4, boolean: 5 };
/** Where a command may be used: in servers only (Discord's interaction context 0). */
export const GUILD_CONTEXT = 0;

export function commandBodyOf(document) {
  const trigger = document.nodes.find((node) => node.kind === 'slash');
  const permissions = trigger.data.permissions;
  return {
    type: 1,
    name: document.name,
    description: document.description,
    options: (trigger.data.options ?? []).map(optionBodyOf),
    default_member_permissions: permissions === '0' ? null : permissions,
    contexts: [GUILD_CONTEXT],
  };
}

function optionBodyOf(option) {
  const body = {
    type: OPTION_TYPES[option.kind],
    name: option.name,
    description: option.description,
    required: option.required,
  };
  if (option.kind === 'integer')
    Object.assign(body, { min_value: -INTEGER_OPTION_BOUND, max_value: INTEGER_OPTION_BOUND });
  if (option.kind === 'string') body.max_length = OPTION_TEXT_MAX_LENGTH;
  return body;
}
