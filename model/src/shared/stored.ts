// What the engine and the interface say of data damaged on disk since it was written (a flipped bit, a
// document cut short or changed into another shape).

/** A stored version of a command that is no valid document any more. */
export const DAMAGED_VERSION = "Version endommagée : elle ne peut être ni visualisée ni restaurée.";
/** Stored settings, or a stored list, that cannot be read as what was stored. */
export const DAMAGED_RECORD = "Données enregistrées endommagées : elles ne peuvent pas être affichées.";
