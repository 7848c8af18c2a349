// What the engine's benchmarks share: a real engine whose bot is connected to the Discord stand-in
// and has a published /bonjour, and the machine's load to print beside the figures.

import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { command, message, publishCommand, trigger } from '../../engine/test/support/discord-bot.mjs';
import { DiscordGuild, GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import { EngineProcess } from '../../engine/test/support/engine-process.mjs';

/** `environment(dataFolder)` adds to the engine's environment. */
export async function botWithBonjour({ environment = () => ({}) } = {}) {
  const dataFolder = mkdtempSync(join(tmpdir(), 'vorlane-engine-bench-'));
  const discord = await new DiscordGuild().listen();
  const engine = new EngineProcess({
    dataFolder,
    environment: { ...discord.environment(), ...environment(dataFolder) },
  });
  await engine.request({ action: 'start', token: discord.token, applicationId: discord.applicationId });
  await engine.waitForStatus((status) => status.status === 'connected');
  const bot = { act: (action, keys = {}) => engine.result({ action, guildId: GUILD_ID, ...keys }) };
  await publishCommand(bot, command('bonjour', trigger(), [message('Bonjour {username} ! Bienvenue sur {server}.')]));
  const close = async () => {
    await engine.close();
    await discord.close();
    rmSync(dataFolder, { recursive: true, force: true });
  };
  return { discord, engine, bot, dataFolder, close };
}

export function loadAverage() {
  return `load average: ${loadavg()
    .map((load) => load.toFixed(2))
    .join(' ')}`;
}
