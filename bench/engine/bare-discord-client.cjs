// The yardstick of the shards benchmark: a bare discord.js client with `shards: 'auto'` and the
// servers intent, nothing else. On the first line of its input (the bot's token) it loads discord.js,
// logs in to the Discord stand-in named by BARE_DISCORD_API and writes "ready <servers>" once every
// shard is ready.
'use strict';

const { createInterface } = require('node:readline');

createInterface({ input: process.stdin }).once('line', (token) => {
  const { Client, Events, GatewayIntentBits } = require('discord.js');
  const client = new Client({
    intents: [GatewayIntentBits.Guilds],
    shards: 'auto',
    rest: { api: process.env.BARE_DISCORD_API },
  });
  client.once(Events.ClientReady, () => process.stdout.write(`ready ${client.guilds.cache.size}\n`));
  client.login(token).catch((error) => {
    process.stdout.write(`failed ${error.message}\n`);
  });
});
