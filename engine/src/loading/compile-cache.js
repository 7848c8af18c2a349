// Node's compile cache for the bundles that engine.cjs loads when first needed (see bundles.js): the
// code compiled by one engine is reused by the next, which does not parse those bundles again. The
// folder is per user and outside the program's data folder, which is backed up:
// `$XDG_CACHE_HOME/app.vorlane.client/engine`, by default under `~/.cache`. The cache only saves time:
// when it cannot be used, the code is compiled as usual.

import { mkdirSync } from 'node:fs';
import { enableCompileCache, flushCompileCache } from 'node:module';
import { userInfo } from 'node:os';
import { isAbsolute, join } from 'node:path';

const PROGRAM_IDENTIFIER = 'app.vorlane.client';

/** Turns the cache on for the modules loaded from now on. */
export function useCompileCache(environment) {
  const folder = compileCacheFolder(environment);
  if (!folder) return;
  try {
    // Folders missing on the way are created as the user's alone, as cache folders should be.
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    enableCompileCache(folder); // reports a folder that it cannot use rather than throwing
  } catch {
    // No cache: the code is compiled at every start.
  }
}

/**
 * Writes what was compiled since the last call to the cache. The program ends its engines by killing
 * them, so a cache left to be written at exit would never be written.
 */
export function saveCompiledCode() {
  try {
    flushCompileCache();
  } catch {
    // Compiled again at the next start.
  }
}

function compileCacheFolder(environment) {
  const base = absolute(environment.XDG_CACHE_HOME) ?? cacheUnderHome(environment.HOME);
  return base && join(base, PROGRAM_IDENTIFIER, 'engine');
}

// The home folder as the program finds it: HOME when it is absolute, else the user's entry.
function cacheUnderHome(home) {
  const folder = absolute(home) ?? absolute(passwordHome());
  return folder && join(folder, '.cache');
}

function passwordHome() {
  try {
    return userInfo().homedir;
  } catch {
    return null;
  }
}

function absolute(path) {
  return typeof path === 'string' && isAbsolute(path) ? path : null;
}
