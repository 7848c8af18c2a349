// One Discord budget per request of the line protocol. An action may make several Discord calls, each
// with its retry and rate-limit wait; together they must end well before the 50 seconds in which every
// request is answered. Every call made for a request runs under that request's budget: once it is
// spent, the calls in flight are cut and the request is answered with a French refusal.

import { AsyncLocalStorage } from 'node:async_hooks';
import { Refusal } from '../protocol/reply.js';

export const DISCORD_BUDGET_MS = 40_000;
export const OUT_OF_TIME = 'Discord ne répond pas assez vite : l’action a été interrompue. Réessayez plus tard.';

const budgets = new AsyncLocalStorage();

/** Runs `work` under one budget of `ms`; answers its result, or fails with OUT_OF_TIME once spent. */
export async function withinDiscordBudget(work, ms = DISCORD_BUDGET_MS) {
  const controller = new AbortController();
  let timer;
  const spent = new Promise((_resolve, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Refusal(OUT_OF_TIME));
    }, ms);
  });
  try {
    return await Promise.race([budgets.run(controller.signal, work), spent]);
  } finally {
    clearTimeout(timer);
  }
}

/** The bot client's HTTP call, cut when the budget of the request that made it is spent. */
export function budgetedRequest(makeRequest) {
  return (url, init) => {
    const budget = budgets.getStore();
    if (!budget) return makeRequest(url, init);
    const signal = init?.signal ? AbortSignal.any([init.signal, budget]) : budget;
    return makeRequest(url, { ...init, signal });
  };
}

/** Tests shorten the budget with VORLANE_DISCORD_BUDGET_MS; it can never be made longer. */
export function budgetOf(environment) {
  const asked = Number(environment.VORLANE_DISCORD_BUDGET_MS);
  return Number.isInteger(asked) && asked > 0 ? Math.min(asked, DISCORD_BUDGET_MS) : DISCORD_BUDGET_MS;
}
