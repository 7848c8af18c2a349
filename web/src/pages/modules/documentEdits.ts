import {
  GUILD_BACKUP_MAX_BYTES,
  GUILD_BACKUP_TOO_LARGE,
  rolesToAdd,
  rolesToRemove,
  rulesButtonsOf,
  type RulesButton,
  type RulesModule,
} from "@vorlane/model";
import { readJsonFile } from "../../files/jsonFile";

// Edits of a module settings document, written the way the engine reads role sets: the list, and the
// single key holding the list's first id (or nothing).

export function withRolesToAdd<T extends object>(holder: T, ids: string[]): T {
  return { ...holder, roleIds: ids, roleId: ids[0] ?? "" };
}

export function withRolesToRemove<T extends object>(holder: T, ids: string[]): T {
  return { ...holder, removeRoleIds: ids, removeRoleId: ids[0] ?? "" };
}

/** Whether a button carries roles of its own instead of the rules' default ones. */
export function hasOwnRoles(button: RulesButton): boolean {
  return button.roleIds !== undefined || button.removeRoleIds !== undefined;
}

/** Replaces the button `id` of the effective list; the whole list is written, the default button included. */
export function editButton(rules: RulesModule, id: string, change: (button: RulesButton) => RulesButton): RulesModule {
  return { ...rules, buttons: rulesButtonsOf(rules).map((button) => (button.id === id ? change(button) : button)) };
}

export function removeButton(rules: RulesModule, id: string): RulesModule {
  return { ...rules, buttons: rulesButtonsOf(rules).filter((button) => button.id !== id) };
}

export function addButton(rules: RulesModule, id: string): RulesModule {
  return { ...rules, buttons: [...rulesButtonsOf(rules), { id, label: "Accepter", style: "success" }] };
}

/** A button with roles of its own starts from the current defaults; without, it drops both lists. */
export function setOwnRoles(rules: RulesModule, button: RulesButton, own: boolean): RulesButton {
  if (own) return { ...button, roleIds: [...rolesToAdd(rules)], removeRoleIds: [...rolesToRemove(rules)] };
  const { roleIds: _give, removeRoleIds: _take, ...rest } = button;
  return rest;
}

/** A new button id: a random UUID without its dashes (32 hexadecimal digits). */
export function newButtonId(): string {
  return crypto.randomUUID().replaceAll("-", "");
}

/**
 * Reads a chosen backup file (see `readJsonFile`), refused over the size that the engine's export never
 * passes, so that every export comes back.
 */
export function readBackupFile(file: Blob): Promise<unknown> {
  return readJsonFile(file, { maxBytes: GUILD_BACKUP_MAX_BYTES, tooLarge: GUILD_BACKUP_TOO_LARGE });
}
