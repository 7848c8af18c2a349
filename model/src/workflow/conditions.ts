import type { BlockData } from "./document";

/** What a run's conditions read: the channel it runs in and the member's roles as the run knows them. */
export interface ConditionContext {
  channelId: string;
  /** The roles the member held when the run began, changed by the run's own role blocks. */
  roles: Set<string>;
}

/** Whether a « Condition SI / SINON » holds for the run. */
export function holdsCondition(
  context: ConditionContext,
  field: BlockData<"condition">["field"],
  value: string,
): boolean {
  return field === "channelIs" ? context.channelId === value : context.roles.has(value);
}

/** Keeps the run's role set up to date with a role block that the run has carried out. */
export function applyRoleChange(roles: Set<string>, roleId: string, remove: boolean): void {
  if (remove) roles.delete(roleId);
  else roles.add(roleId);
}
