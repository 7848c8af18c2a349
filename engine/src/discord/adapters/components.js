// Discord message components and forms for the interactive blocks, as raw API objects.

import { OPTION_TEXT_MAX_LENGTH } from '@vorlane/model';

const BUTTON_STYLES = { primary: 1, secondary: 2, success: 3, danger: 4 };
const ACTION_ROW = 1;
const BUTTON = 2;
const STRING_SELECT = 3;
const TEXT_INPUT = 4;

/** Rows of at most five buttons; `buttons` are { customId, label, style }. */
export function buttonRows(buttons) {
  const rows = [];
  for (let start = 0; start < buttons.length; start += 5) {
    rows.push({
      type: ACTION_ROW,
      components: buttons.slice(start, start + 5).map((button) => ({
        type: BUTTON,
        custom_id: button.customId,
        label: button.label,
        style: BUTTON_STYLES[button.style] ?? BUTTON_STYLES.primary,
      })),
    });
  }
  return rows;
}

export function selectRow(customId, options) {
  return {
    type: ACTION_ROW,
    components: [
      {
        type: STRING_SELECT,
        custom_id: customId,
        placeholder: 'Choisir une option',
        options: options.map(({ label, value }) => ({ label, value })),
      },
    ],
  };
}

export function formModal(customId, { title, fields }) {
  return {
    custom_id: customId,
    title,
    components: fields.map((field) => ({
      type: ACTION_ROW,
      components: [
        {
          type: TEXT_INPUT,
          custom_id: field.key,
          label: field.label,
          style: field.paragraph ? 2 : 1,
          required: field.required,
          max_length: OPTION_TEXT_MAX_LENGTH,
        },
      ],
    })),
  };
}

/** An embed colour from its `#rrggbb` text. */
export function colourOf(hex) {
  return Number.parseInt(hex.slice(1), 16);
}
