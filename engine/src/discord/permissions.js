// Discord permission bits used by the engine's own checks. Written out here rather than taken from
// discord.js so that the library loads only when a bot starts.

export const PERMISSIONS = Object.freeze({
  KickMembers: 1n << 1n,
  BanMembers: 1n << 2n,
  Administrator: 1n << 3n,
  ManageChannels: 1n << 4n,
  ManageGuild: 1n << 5n,
  ViewChannel: 1n << 10n,
  SendMessages: 1n << 11n,
  ManageMessages: 1n << 13n,
  AttachFiles: 1n << 15n,
  ReadMessageHistory: 1n << 16n,
  ManageRoles: 1n << 28n,
  ManageWebhooks: 1n << 29n,
  ModerateMembers: 1n << 40n,
});

/** Whether a member's bit set holds every bit of `required`; administrators hold them all. */
export function holdsPermission(permissions, required) {
  if ((permissions & PERMISSIONS.Administrator) === PERMISSIONS.Administrator) return true;
  return (permissions & required) === required;
}
