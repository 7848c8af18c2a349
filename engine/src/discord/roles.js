// Roles that the bot may give or take on a member's behalf: never administration or moderation roles,
// never roles managed by an integration, and only roles below the bot's own highest role, when the bot
// holds Manage Roles. The interface's role pickers use the same rule.

import { refuse } from '../protocol/reply.js';
import { PERMISSIONS, holdsPermission } from './permissions.js';

const PRIVILEGED =
  PERMISSIONS.Administrator |
  PERMISSIONS.ManageGuild |
  PERMISSIONS.ManageRoles |
  PERMISSIONS.ManageChannels |
  PERMISSIONS.ManageMessages |
  PERMISSIONS.ManageWebhooks |
  PERMISSIONS.KickMembers |
  PERMISSIONS.BanMembers |
  PERMISSIONS.ModerateMembers;

export const ROLE_REFUSED =
  'Ce rôle ne peut pas être attribué par le bot : les rôles administratifs, de modération ou placés au-dessus du bot sont refusés.';

/** Whether the bot may give the role to members. */
export function isAssignable(guild, role) {
  if (!role || role.id === guild.id || role.managed) return false;
  if ((BigInt(role.permissions.bitfield) & PRIVILEGED) !== 0n) return false;
  const me = guild.members.me;
  if (!me || !holdsPermission(BigInt(me.permissions.bitfield), PERMISSIONS.ManageRoles)) return false;
  return role.position < me.roles.highest.position;
}

/** The role, or a refusal when it is unknown or not assignable. */
export function assignableRole(guild, roleId) {
  const role = guild.roles.cache.get(roleId);
  if (!role) refuse('Rôle Discord introuvable.');
  if (!isAssignable(guild, role)) refuse(ROLE_REFUSED);
  return role;
}

/**
 * Gives `give` then takes `take`, one role at a time on Discord's own route for each: the member's
 * other roles, whatever they are by then, are never sent, so none given or taken meanwhile is undone.
 * @param {import('discord.js').GuildMember} member
 * @param {{ give?: import('discord.js').Role[], take?: import('discord.js').Role[] }} roles
 * @param {string} reason
 */
export async function changeRoles(member, { give = [], take = [] }, reason) {
  const { members } = member.guild;
  for (const role of give) await members.addRole({ user: member.id, role, reason });
  for (const role of take) await members.removeRole({ user: member.id, role, reason });
}
