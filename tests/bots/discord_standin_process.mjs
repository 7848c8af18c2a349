// The loopback stand-in for Discord as a process of its own, for the native tests that run the real
// engine: prints one line of JSON (the environment that points an engine at it, the bot's token and
// application id) and serves until its standard input closes.
import { DiscordStandIn } from '../../engine/test/support/discord-standin.mjs';

const discord = await new DiscordStandIn().listen();
process.stdout.write(
  `${JSON.stringify({ environment: discord.environment(), token: discord.token, applicationId: discord.applicationId, guildId: discord.guilds[0].id })}\n`,
);
process.stdin.resume();
process.stdin.on('end', async () => {
  await discord.close();
  process.exit(0);
});
