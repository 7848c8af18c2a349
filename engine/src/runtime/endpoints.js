// Where the engine finds Discord. The official addresses unless the environment names others, which
// only the tests do (VORLANE_DISCORD_API, VORLANE_DISCORD_CDN). Under --restricted an address from the
// environment is taken only when it points at this machine's loopback interface, so no environment
// can send a bot's token anywhere but Discord or a local stand-in.

const OFFICIAL = { api: 'https://discord.com/api', cdn: 'https://cdn.discordapp.com' };
const LOOPBACK_HOSTS = new Set(['127.0.0.1', '[::1]', 'localhost']);

export function discordEndpoints(environment, { restricted }) {
  return {
    api: pick(environment.VORLANE_DISCORD_API, OFFICIAL.api, restricted),
    cdn: pick(environment.VORLANE_DISCORD_CDN, OFFICIAL.cdn, restricted),
  };
}

function pick(candidate, fallback, restricted) {
  if (!candidate) return fallback;
  let url;
  try {
    url = new URL(candidate);
  } catch {
    return fallback;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return fallback;
  if (restricted && !LOOPBACK_HOSTS.has(url.hostname)) return fallback;
  return candidate.replace(/\/+$/, '');
}
