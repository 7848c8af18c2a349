// The runtime actions: start, status, stop and publishPing. Each answers the full `RuntimeStatus`.

import { publishPing } from '../runtime/ping.js';

/** @satisfies {import('./index.js').RuntimeTable} */
export const runtimeActions = {
  async start(engine, request) {
    await engine.runtime.start({
      token: request.token,
      applicationId: request.applicationId,
      memberEvents: request.memberEvents === true,
    });
  },
  async stop(engine) {
    await engine.runtime.stop();
  },
  async publishPing(engine, request) {
    await publishPing(engine, request.guildId);
  },
};
