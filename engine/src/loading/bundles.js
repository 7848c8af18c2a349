// The parts of the engine that are bundled apart from engine.cjs and loaded the first time they are
// needed, so that an engine that only reports its status neither compiles nor holds them. Their
// compiled code is saved at once, for the next engines.

import { saveCompiledCode } from './compile-cache.js';

/** features.js, in engine-features.cjs: everything that the engine serves beyond the status. */
export async function loadFeatures() {
  const features = await import('../features.js');
  saveCompiledCode();
  return features;
}

/** discord.js and its dependencies, in engine-discord.cjs: needed once a bot starts. */
export async function loadDiscordLibrary() {
  const library = await import('discord.js');
  saveCompiledCode();
  return library;
}
