// discord.js is loaded when a bot starts, not with the engine: it is bundled apart, in
// engine-discord.cjs, and an engine whose bot never starts neither compiles nor holds it.

import { saveCompiledCode } from './compile-cache.js';

export async function loadDiscordLibrary() {
  const library = await import('discord.js');
  saveCompiledCode();
  return library;
}
