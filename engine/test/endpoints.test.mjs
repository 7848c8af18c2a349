import assert from 'node:assert/strict';
import { test } from 'node:test';
import { discordEndpoints } from '../src/runtime/endpoints.js';

const OFFICIAL = { api: 'https://discord.com/api', cdn: 'https://cdn.discordapp.com' };

test('Discord addresses from the environment: loopback only under --restricted', () => {
  const cases = [
    [{}, true, OFFICIAL],
    [{ VORLANE_DISCORD_API: 'http://127.0.0.1:4000/api/' }, true, { ...OFFICIAL, api: 'http://127.0.0.1:4000/api' }],
    [
      { VORLANE_DISCORD_API: 'http://[::1]:4000/api', VORLANE_DISCORD_CDN: 'http://localhost:4000/cdn' },
      true,
      { api: 'http://[::1]:4000/api', cdn: 'http://localhost:4000/cdn' },
    ],
    [{ VORLANE_DISCORD_API: 'https://collecteur.example/api' }, true, OFFICIAL],
    [{ VORLANE_DISCORD_API: 'http://127.0.0.1.example/api' }, true, OFFICIAL],
    [{ VORLANE_DISCORD_API: 'file:///etc/passwd' }, false, OFFICIAL],
    [{ VORLANE_DISCORD_API: 'pas une adresse' }, false, OFFICIAL],
    [
      { VORLANE_DISCORD_API: 'https://staging.example/api' },
      false,
      { ...OFFICIAL, api: 'https://staging.example/api' },
    ],
  ];
  for (const [environment, restricted, expected] of cases) {
    assert.deepEqual(discordEndpoints(environment, { restricted }), expected, JSON.stringify(environment));
  }
});
