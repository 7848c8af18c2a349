import type { SlashOption } from "@vorlane/model";

/** "texte", else "texte2", "texte3"…: the first name that no option has. */
export function nextOptionName(options: readonly SlashOption[]): string {
  const taken = new Set(options.map((option) => option.name));
  if (!taken.has("texte")) return "texte";
  let number = 2;
  while (taken.has(`texte${number}`)) number += 1;
  return `texte${number}`;
}

export function newSlashOption(options: readonly SlashOption[]): SlashOption {
  return { name: nextOptionName(options), description: "Texte fourni à la commande", kind: "string", required: false };
}

/** Required options first, each group in its own order. */
export function requiredFirst(options: readonly SlashOption[]): SlashOption[] {
  return [...options.filter((option) => option.required), ...options.filter((option) => !option.required)];
}

/** A new reusable-block parameter, keyed after the section's current count. */
export function newParameter(count: number) {
  return { key: `param_${count + 1}`, type: "string" as const, value: "" };
}

export const newButton = (now: number) => ({
  label: "Nouveau bouton",
  value: `bouton_${now}`,
  style: "primary" as const,
});
export const newMenuOption = (now: number) => ({ label: "Nouvelle option", value: `option_${now}` });
export const newFormField = (now: number) => ({
  key: `champ_${now}`,
  label: "Votre réponse",
  required: true,
  paragraph: false,
});

/** The random texts of a text area: one per line, an empty line giving an empty text. */
export function splitLines(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}
