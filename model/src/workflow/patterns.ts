/** Text patterns shared by the workflow document's fields and by the run. */
export const BLOCK_ID = /^[a-zA-Z0-9_-]{1,64}$/;
export const VARIABLE_NAME = /^[a-z][a-z0-9_]{0,31}$/;
export const DATA_KEY = /^[a-z][a-z0-9_]{0,63}$/;
export const OPTION_NAME = /^[a-z][a-z0-9_-]{0,31}$/;
export const CHOICE_VALUE = /^[a-z][a-z0-9_]{0,31}$/;
export const BRANCH = /^(next|true|false|choice:[a-z][a-z0-9_]{0,31})$/;
export const CHANNEL_REFERENCE = /^(?:\d{17,20}|\{var:[a-z][a-z0-9_]{0,31}\})$/;
const VARIABLE_REFERENCE = /^\{var:([a-z][a-z0-9_]{0,31})\}$/;
export const PERMISSION_DIGITS = /^\d{1,20}$/;

export const PERMISSION_LIMIT = 2n ** 64n;

/** The variable that a channel reference written `{var:name}` names; null for any other text. */
export function referencedVariable(reference: string): string | null {
  return VARIABLE_REFERENCE.exec(reference)?.[1] ?? null;
}
