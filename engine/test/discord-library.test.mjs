import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

const { discord } = createRequire(import.meta.url)('../dist/engine-discord.cjs');

// discord.js finds the limits of its caches by class name: a bundle that renamed its classes would
// keep every message the bot ever sent, edited or saw until the engine ends.
test('the bundled discord.js keeps at most 200 messages a channel', () => {
  const client = new discord.Client({ intents: [] });
  for (const manager of ['GuildMessageManager', 'DMMessageManager']) {
    const cache = client.options.makeCache(discord.MessageManager, discord.Message, discord[manager]);
    assert.equal(cache.maxSize, 200, manager);
  }
});
