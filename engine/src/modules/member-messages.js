// Texts of the welcome and departure modules, with their variables replaced.

import { DISCORD_TEXT_LIMITS, fitText } from '@vorlane/model';
import { colourOf } from '../discord/adapters/components.js';

/** The module texts' variables: {user} (a mention), {username}, {server} and {count}. */
export function renderMemberText(text, member) {
  const values = {
    user: `<@${member.id}>`,
    username: member.displayName ?? member.user?.username ?? '',
    server: member.guild.name,
    count: String(member.guild.memberCount ?? 0),
  };
  return text.replace(/\{(user|username|server|count)\}/g, (_token, name) => values[name]);
}

/** A message of the welcome or departure module, its texts cut to Discord's limits once filled. */
export function memberMessage(module, member) {
  const text = renderMemberText(module.text, member);
  if (!module.embed) return { content: fitText(text, DISCORD_TEXT_LIMITS.content) };
  const embed = { description: fitText(text, DISCORD_TEXT_LIMITS.embedDescription), color: colourOf(module.color) };
  if (module.title) embed.title = fitText(renderMemberText(module.title, member), DISCORD_TEXT_LIMITS.embedTitle);
  return { embeds: [embed] };
}
