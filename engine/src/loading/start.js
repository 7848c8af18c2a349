// What engine.cjs runs: turns the compile cache on, then loads the engine itself (main.js, bundled
// apart in engine-main.cjs) so that its code is compiled through the cache, and saves what was
// compiled.

import { saveCompiledCode, useCompileCache } from './compile-cache.js';

useCompileCache(process.env);
import('../main.js').then(saveCompiledCode);
