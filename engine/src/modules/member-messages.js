// Texts of the welcome and departure modules, with their variables replaced.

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

/** A message of the welcome or departure module. */
export function memberMessage(module, member) {
  const text = renderMemberText(module.text, member);
  if (!module.embed) return { content: text };
  const embed = { description: text, color: colourOf(module.color) };
  if (module.title) embed.title = renderMemberText(module.title, member);
  return { embeds: [embed] };
}
