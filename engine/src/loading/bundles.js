// The parts of the engine that are bundled apart from engine.cjs and loaded the first time they are
// needed, so that an engine that only reports its status neither compiles nor holds them. Their
// compiled code is saved at once, for the next engines. A part that cannot be loaded (a missing or
// damaged file) fails with a French sentence naming its file, and nothing of the failure is kept:
// the next call reads the file again.

import { saveCompiledCode } from './compile-cache.js';
import { Refusal } from '../protocol/reply.js';

/** A bundle of the engine that is missing or cannot be run. */
export class BundleUnavailable extends Refusal {}

/**
 * features.js, in engine-features.cjs: everything that the engine serves beyond the status.
 * @returns {Promise<typeof import('../features.js')>}
 */
export function loadFeatures() {
  return loadBundle('engine-features.cjs', () => import('../features.js'));
}

/**
 * discord.js and its gateway library, in engine-discord.cjs: needed once a bot starts.
 * @returns {Promise<{ discord: typeof import('discord.js'), gateway: typeof import('@discordjs/ws') }>}
 */
export function loadDiscordLibrary() {
  return loadBundle('engine-discord.cjs', async () => ({
    discord: await import('discord.js'),
    gateway: await import('@discordjs/ws'),
  }));
}

async function loadBundle(file, load) {
  let loaded;
  try {
    loaded = await load();
  } catch (error) {
    process.stderr.write(`${error?.stack ?? error}\n`);
    throw new BundleUnavailable(`Impossible de charger ${file}. Vérifiez l’installation et le build du moteur.`);
  }
  saveCompiledCode();
  return loaded;
}
