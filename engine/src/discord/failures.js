// Discord failures as French sentences for the user, and the request policy of the bot's client: a
// rate-limit wait longer than a few seconds is refused at once, and a Discord that does not answer is
// given up after one retry, so that no request of the line protocol (answered within 50 seconds) and
// no member's answer hangs behind a Discord call.

import { WorkflowError } from '@vorlane/model';
import { GENERIC_FAILURE, Refusal } from '../protocol/reply.js';
import { budgetedRequest } from './budget.js';
import { describeStorageFailure } from '../storage/sqlite.js';

export const LONGEST_RATE_LIMIT_WAIT_MS = 5000;
const REQUEST_TIMEOUT_MS = 10_000;
const RETRIES = 1;
export const RATE_LIMITED = 'Discord limite les envois du bot pour le moment. Réessayez plus tard.';

const API_CODES = {
  10003: 'Salon Discord introuvable.',
  10004: 'Serveur Discord introuvable.',
  10007: 'Membre introuvable sur ce serveur.',
  10008: 'Message Discord introuvable.',
  10011: 'Rôle Discord introuvable.',
  10062: 'Interaction Discord expirée.',
  50001: 'Le bot n’a pas accès à ce salon.',
  50007: 'Ce membre n’accepte pas les messages privés du bot.',
  50006: 'Discord refuse un message vide : le message n’a plus de texte une fois ses variables remplies.',
  50013: 'Le bot n’a pas les permissions Discord nécessaires pour cette action.',
  50035: 'Discord a refusé le contenu envoyé.',
};
const INVALID_FORM_BODY = 50035;

/**
 * Marks the failures of the calls to Discord, where they are made: the answer never came, or came
 * unreadable. Every other failure is the engine's own, whatever its code looks like.
 */
const UNANSWERED = Symbol('unanswered');

function markUnanswered(error) {
  if (error !== null && typeof error === 'object') error[UNANSWERED] = true;
  throw error;
}

/**
 * The ways discord.js reads an answer's body, each with what makes the body no answer of Discord's,
 * which answers a call with a JSON object or array, or with no body: a JSON `null`, or a page that
 * something between the engine and Discord put in its place (JSON bodies are read as JSON).
 * @type {Record<string, (body: any) => boolean>}
 */
const BODY_READERS = {
  json: (body) => body === null || typeof body !== 'object',
  arrayBuffer: (body) => body.byteLength > 0,
  text: () => false,
};

const NOT_FROM_DISCORD = 'The answer is no answer of Discord’s.';
const BODY_CUT_OFF = 'The answer stopped coming.';

/**
 * A call to Discord whose failures, and those of reading its answer, are marked as Discord's. The
 * answer's body is waited for as long as its head was (discord.js's wait ends with the head): a body
 * that stops coming is given up as an answer that never came.
 */
function markedRequest(makeRequest) {
  return async (url, init) => {
    const bodyWait = new AbortController();
    const signal = init?.signal ? AbortSignal.any([init.signal, bodyWait.signal]) : bodyWait.signal;
    const answer = await makeRequest(url, { ...init, signal }).catch(markUnanswered);
    for (const [reader, isForeign] of Object.entries(BODY_READERS)) {
      const read = answer[reader];
      if (typeof read !== 'function') continue;
      answer[reader] = async (...args) => {
        const timer = setTimeout(() => bodyWait.abort(new Error(BODY_CUT_OFF)), REQUEST_TIMEOUT_MS);
        try {
          const body = await read.apply(answer, args).catch(markUnanswered);
          if (isForeign(body)) markUnanswered(new Error(NOT_FROM_DISCORD));
          return body;
        } finally {
          clearTimeout(timer);
        }
      };
    }
    return answer;
  };
}

export function applyRequestPolicy(client) {
  Object.assign(client.rest.options, {
    makeRequest: budgetedRequest(markedRequest(client.rest.options.makeRequest)),
    rejectOnRateLimit: (limit) =>
      limit.retryAfter > LONGEST_RATE_LIMIT_WAIT_MS || limit.timeToReset > LONGEST_RATE_LIMIT_WAIT_MS,
    timeout: REQUEST_TIMEOUT_MS,
    retries: RETRIES,
  });
}

/** A sentence for the user; our own refusals and workflow errors keep their message. */
export function describeDiscordFailure(error) {
  if (error instanceof Refusal || error instanceof WorkflowError) return error.message;
  const storage = describeStorageFailure(error);
  if (storage) return storage;
  if (isRateLimit(error)) return RATE_LIMITED;
  if (error?.code === INVALID_FORM_BODY)
    return describeRefusedField(error.rawError?.errors) ?? API_CODES[INVALID_FORM_BODY];
  if (error?.code !== undefined && Object.hasOwn(API_CODES, error.code)) return API_CODES[error.code];
  if (typeof error?.status === 'number') return `Discord a refusé l’action (erreur ${error.status}).`;
  if (error?.[UNANSWERED] === true) return 'Discord est injoignable pour le moment. Réessayez plus tard.';
  // A failure of the engine itself is never told as Discord's.
  return GENERIC_FAILURE;
}

/**
 * The sentence for the log: the user's sentence, then Discord's own words when Discord refused. Those
 * words are English and may name internals, so they never reach a member.
 */
export function describeDiscordFailureForLog(error) {
  const sentence = describeDiscordFailure(error);
  const words = error instanceof Refusal || error instanceof WorkflowError ? null : discordWords(error);
  return words ? `${sentence} Discord : « ${words} »` : sentence;
}

function discordWords(error) {
  if (typeof error?.status !== 'number') return null;
  const field = error.code === INVALID_FORM_BODY ? firstFieldError(error.rawError?.errors, '') : null;
  const words = field?.message || error.rawError?.message || '';
  return words.trim() || null;
}

function isRateLimit(error) {
  return error?.status === 429 || (typeof error?.retryAfter === 'number' && typeof error?.route === 'string');
}

/** The first field that Discord's error tree names, with its limit when it is a length. */
function describeRefusedField(errors) {
  const found = firstFieldError(errors, '');
  if (!found) return null;
  const field = `Discord a refusé le champ « ${found.path || 'message'} »`;
  const longest = /Must be (\d+) or fewer in length/.exec(found.message);
  return longest ? `${field} : au plus ${longest[1]} caractères.` : `${field}.`;
}

function firstFieldError(node, path) {
  if (node === null || typeof node !== 'object') return null;
  const own = node._errors?.[0];
  if (own) return { path, message: String(own.message ?? own.code ?? '') };
  for (const [key, child] of Object.entries(node)) {
    if (key === '_errors') continue;
    const found = firstFieldError(child, /^\d+$/.test(key) ? `${path}[${key}]` : path ? `${path}.${key}` : key);
    if (found) return found;
  }
  return null;
}
