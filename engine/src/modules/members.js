// Welcome and departure messages and the automatic roles, on the member events of a server. The roles
// wait until Discord's membership screening, when active, lets the member in.

import { rolesToAdd } from '@vorlane/model';
import { SILENT_MENTIONS } from '../discord/adapters/replies.js';
import { describeDiscordFailure } from '../discord/failures.js';
import { changeRoles, isAssignable } from '../discord/roles.js';
import { modulesInForce } from '../actions/modules.js';
import { memberMessage } from './member-messages.js';

/** How long Discord shows a member as new on a server. */
const NEW_MEMBER_MS = 7 * 24 * 3600_000;

export function watchMembers(engine, client) {
  const guarded =
    (what, work) =>
    (...args) =>
      work(...args).catch((error) => engine.log.failure('error', `${what} : ${describeDiscordFailure(error)}`, error));
  client.on(
    'guildMemberAdd',
    guarded('Accueil d’un membre', (member) => memberJoined(engine, member)),
  );
  client.on(
    'guildMemberRemove',
    guarded('Départ d’un membre', (member) => memberLeft(engine, member)),
  );
  client.on(
    'guildMemberUpdate',
    guarded('Rôles automatiques', async (before, member) => {
      if (passedScreening(before, member)) await giveAutoRoles(engine, member);
    }),
  );
}

/**
 * Whether Discord's membership screening just let the member in. Of a member the bot never saw before
 * the update, only the update itself is known: it counts on a server that screens its members when the
 * member is new there, as Discord marks new members (joined within a week), and holds no role yet (it
 * would have had the automatic roles otherwise). A long-standing member left without a role is not let in.
 */
function passedScreening(before, member) {
  if (member.pending) return false;
  if (!before.partial) return before.pending === true;
  return (
    member.guild.features.includes('MEMBER_VERIFICATION_GATE_ENABLED') &&
    Date.now() - (member.joinedTimestamp ?? 0) < NEW_MEMBER_MS &&
    member.roles.cache.size <= 1
  );
}

async function memberJoined(engine, member) {
  const modules = settingsOf(engine, member);
  await Promise.all([
    modules.welcome.enabled ? announce(engine, member, modules.welcome) : undefined,
    member.pending ? undefined : giveAutoRoles(engine, member, modules),
  ]);
}

async function memberLeft(engine, member) {
  const modules = settingsOf(engine, member);
  if (modules.departure.enabled) await announce(engine, member, modules.departure);
}

async function announce(engine, member, module) {
  const channel = module.channelId ? member.guild.channels.cache.get(module.channelId) : undefined;
  if (!channel?.isTextBased?.()) {
    engine.log.warn(`Salon du message introuvable sur ${member.guild.name}.`);
    return;
  }
  await channel.send({ ...memberMessage(module, member), allowedMentions: SILENT_MENTIONS });
}

async function giveAutoRoles(engine, member, modules = settingsOf(engine, member)) {
  if (!modules.autorole.enabled) return;
  const guild = member.guild;
  const roles = [];
  for (const roleId of rolesToAdd(modules.autorole)) {
    const role = guild.roles.cache.get(roleId);
    if (isAssignable(guild, role)) roles.push(role);
    else engine.log.warn(`Rôle automatique refusé sur ${guild.name} : ${role?.name ?? roleId}.`);
  }
  await changeRoles(member, { give: roles }, 'Rôles automatiques');
}

function settingsOf(engine, member) {
  return modulesInForce(engine, member.guild.id);
}
