// The bot's log as the interface shows it: the last 250 entries, oldest first. Messages pass through
// `redact` so that no token ever reaches the log, whatever a library put in an error text.

import { RUNTIME_LOG_CAPACITY } from '@vorlane/model';
import { BotStopped } from './rest-gate.js';

// Discord bot tokens: three dot-separated base64url parts.
const TOKEN_PATTERN = /[A-Za-z0-9_-]{18,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{20,}/g;

export class RuntimeLog {
  #entries = [];
  #secrets = new Set();
  #onChange;

  constructor(onChange = () => {}) {
    this.#onChange = onChange;
  }

  /** Texts that must never appear in an entry (the token in use). */
  hide(secret) {
    if (secret) this.#secrets.add(secret);
  }

  add(level, message) {
    this.#entries.push({ id: crypto.randomUUID(), at: new Date().toISOString(), level, message: this.redact(message) });
    if (this.#entries.length > RUNTIME_LOG_CAPACITY)
      this.#entries.splice(0, this.#entries.length - RUNTIME_LOG_CAPACITY);
    this.#onChange();
  }

  info(message) {
    this.add('info', message);
  }

  warn(message) {
    this.add('warn', message);
  }

  error(message) {
    this.add('error', message);
  }

  /**
   * The failure of some work of the bot, at `level`; none when the bot's stop ended it: what a stop
   * ends or leaves undone is no failure.
   * @param {'warn' | 'error'} level
   */
  failure(level, message, error) {
    if (!(error instanceof BotStopped)) this.add(level, message);
  }

  entries() {
    return this.#entries;
  }

  redact(text) {
    let clean = String(text);
    for (const secret of this.#secrets) clean = clean.split(secret).join('[token masqué]');
    return clean.replace(TOKEN_PATTERN, '[token masqué]');
  }
}
