// Splits standard input into request lines in time linear in the input, and bounds a line's length:
// the program never sends a request longer than ENGINE_REQUEST_MAX_BYTES, so a longer line is not
// kept in memory; it is reported as too long once its line feed arrives, and the next line is read
// as usual.

import { ENGINE_REQUEST_MAX_BYTES } from '@vorlane/model/src/shared/limits';

const LINE_FEED = 0x0a;

export class LineSplitter {
  /** @type {Buffer[]} */
  #parts = [];
  #length = 0;
  #tooLong = false;

  /** @param {{ line: (text: string) => void, tooLong: () => void }} handlers */
  constructor(handlers) {
    this.handlers = handlers;
  }

  /** @param {Buffer} chunk */
  push(chunk) {
    let start = 0;
    for (let end = chunk.indexOf(LINE_FEED); end >= 0; end = chunk.indexOf(LINE_FEED, start)) {
      this.#keep(chunk.subarray(start, end));
      this.#finishLine();
      start = end + 1;
    }
    this.#keep(chunk.subarray(start));
  }

  /** Input has ended: a last line without its line feed still counts unless it is blank. */
  end() {
    if (this.#tooLong || Buffer.concat(this.#parts).toString('utf8').trim() !== '') this.#finishLine();
  }

  /** @param {Buffer} part */
  #keep(part) {
    if (this.#tooLong || part.length === 0) return;
    this.#length += part.length;
    if (this.#length > ENGINE_REQUEST_MAX_BYTES) {
      this.#tooLong = true;
      this.#parts = [];
    } else {
      this.#parts.push(part);
    }
  }

  #finishLine() {
    const tooLong = this.#tooLong;
    const text = tooLong ? '' : Buffer.concat(this.#parts, this.#length).toString('utf8');
    this.#parts = [];
    this.#length = 0;
    this.#tooLong = false;
    if (tooLong) this.handlers.tooLong();
    else this.handlers.line(text);
  }
}
