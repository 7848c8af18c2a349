// Counts and lengths that the documents' schemas hold to, and that the forms editing them and the
// engine's Discord bodies stop at, so that what one side produces always passes the other.

/** Choices a menu, a row of buttons or a rules message may offer. */
export const MAX_CHOICES = 25;
/** Options a slash command may take. */
export const MAX_SLASH_OPTIONS = 25;
/** Fields of a form block. */
export const MAX_FORM_FIELDS = 5;

/** The longest cooldown of a slash command, in seconds. */
export const COOLDOWN_MAX_SECONDS = 3600;

/** An integer option's value lies between minus and plus this bound. */
export const INTEGER_OPTION_BOUND = 1_000_000;
/** The longest text option, and the longest answer to a form field. */
export const OPTION_TEXT_MAX_LENGTH = 1000;

/** A message's text. */
export const MESSAGE_MAX_LENGTH = 1800;
/** An embed's title, and its description. */
export const EMBED_TITLE_MAX_LENGTH = 200;
export const EMBED_DESCRIPTION_MAX_LENGTH = 3500;
/** The name of a reusable model or of a scheduled action. */
export const NAME_MAX_LENGTH = 80;
/** The label of a button or a menu option. */
export const LABEL_MAX_LENGTH = 80;
/** A command's or an option's description. */
export const DESCRIPTION_MAX_LENGTH = 100;
/** A stored value's key (the data key pattern allows no more), and the text searched among keys. */
export const DATA_KEY_MAX_LENGTH = 64;
/** A stored value, or a text compared or computed by a block. */
export const VALUE_MAX_LENGTH = 2000;

/**
 * The longest text that a template gives once its tokens are replaced: the most text Discord takes in
 * one message, its embeds' texts together. A shorter text past one of Discord's limits on a single
 * text is cut with "…" where it is sent. A variable is such a text, so that texts built from texts
 * never grow past it, whatever a command repeats.
 */
export const RENDERED_TEXT_MAX_LENGTH = 6000;
/** A run whose template gives a longer text ends with this sentence. */
export const RENDERED_TEXT_TOO_LONG = "Texte trop long une fois ses variables remplies (6 000 caractères maximum).";

/** The log entries that the engine keeps for the interface, and that the log page shows. */
export const RUNTIME_LOG_CAPACITY = 250;

/** The largest engine request the program relays, in bytes of compact JSON: the engine reads no longer line. */
export const ENGINE_REQUEST_MAX_BYTES = 262_144;

/**
 * The longest engine reply line that the program reads, line feed included (64 MiB). The engine writes
 * no longer line: it keeps each list that it answers whole (a server's commands, its reusable blocks)
 * within this bound by refusing the save that would take it further, and answers any other reply that
 * would not fit with a refusal.
 */
export const ENGINE_REPLY_MAX_BYTES = 67_108_864;
