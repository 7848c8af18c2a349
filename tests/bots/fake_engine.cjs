// A stand-in for the bot engine in the bridge's tests: reads one JSON request per line on its input
// and answers on its output. What it answers depends on the request's action, so that one engine can
// play every behaviour a test needs; options given at start change the behaviour of the whole engine.
//   options.exitOn: an action on which the engine exits without answering
//   options.log: a file that gets one line per request: "<action> <applicationId or ->"
//   options.paused: the engine never reads its input
//   options.quiet: the engine never repeats a request in its replies
//   options.resultBytes: every request of an action it does not know is answered with a result text
//     of that many bytes
//   options.unknownReplyDelayMs: every request of an action it does not know is answered that many
//     milliseconds after it came
//   options.lateStatus: a status request is answered only once the next request comes, just before
//     that one is handled: after its own exchange's deadline, and ahead of the next reply
//   options.deafOnce: a file; once it exists, the engine answers no more requests and writes each one
//     there instead
//   options.surplusAfter: an action whose reply comes with one more line, as if answering twice, written
//     at once with it, or options.surplusDelayMs milliseconds after it
'use strict';

const fs = require('node:fs');

module.exports = function serve(options = {}) {
  let status = 'stopped';
  let statusData; // replaces the status reply's data when set
  let heldReply; // the status reply that waits for the next request (options.lateStatus)
  let surplus; // gives the line that goes out with the next write (options.surplusAfter)
  const snapshot = () => (statusData === undefined ? { status } : statusData);
  const write = (text) => {
    const extra = surplus;
    surplus = undefined;
    if (extra === undefined) process.stdout.write(text);
    else if (options.surplusDelayMs === undefined) process.stdout.write(text + extra());
    else {
      process.stdout.write(text);
      setTimeout(() => process.stdout.write(extra()), options.surplusDelayMs);
    }
  };
  const reply = (value) => write(JSON.stringify(value) + '\n');

  const behaviours = {
    start: (request, line) => {
      status = 'connected';
      reply({ ok: true, data: { status }, pid: process.pid, ...(options.quiet ? {} : { received: line }) });
    },
    stop: () => {
      status = 'stopped';
      reply({ ok: true, data: { status }, pid: process.pid });
    },
    status: () => {
      const value = { ok: true, data: snapshot(), pid: process.pid };
      if (options.lateStatus) heldReply = () => reply(value);
      else reply(value);
    },
    setStatus: (request) => {
      status = request.status;
      statusData = request.data;
      reply({ ok: true, data: snapshot(), pid: process.pid });
    },
    inspect: () => reply({ ok: true, result: { argv: process.argv.slice(1), env: Object.keys(process.env) } }),
    silent: () => {},
    exit: () => process.exit(3),
    twoLines: () => write('{"n":1}\n{"n":2}\n'),
    partialThenClose: () => {
      write('{"partial":true}');
      process.exit(0);
    },
    long: (request) => reply({ ok: true, result: 'x'.repeat(request.size) }),
    crlf: () => write('{"ok":true}\r\n'),
    blank: () => write('\n'),
    number: () => write('42\n'),
    byteOrderMark: () => write('\uFEFF{"ok":true}\n'),
    logLine: () => write('engine ready\n'),
    nulAfterValue: () => write('{"ok":true}\0{"ok":false}\n'),
    badUtf8: () => write(Buffer.from([0x22, 0xff, 0x22, 0x0a])),
    late: (request) => setTimeout(() => reply({ ok: true, late: true }), request.delayMs),
    nested: (request) => write('['.repeat(request.depth) + ']'.repeat(request.depth) + '\n'),
    // A line that never ends, written as fast as the pipe takes it.
    endless: () => {
      const chunk = Buffer.alloc(1 << 16, 'x');
      for (;;) fs.writeSync(1, chunk);
    },
  };

  const handle = (line) => {
    const request = JSON.parse(line);
    if (heldReply) {
      heldReply();
      heldReply = undefined;
    }
    if (options.log) fs.appendFileSync(options.log, `${request.action} ${request.applicationId ?? '-'}\n`);
    if (request.action === options.exitOn) process.exit(3);
    if (request.action === options.surplusAfter) {
      surplus = () => JSON.stringify({ ok: true, data: { status }, surplus: request.action }) + '\n';
    }
    if (options.deafOnce && fs.existsSync(options.deafOnce)) {
      fs.appendFileSync(options.deafOnce, `${line}\n`);
      return;
    }
    const behaviour = behaviours[request.action];
    if (behaviour) behaviour(request, line);
    else if (options.unknownReplyDelayMs) setTimeout(() => answerUnknown(line), options.unknownReplyDelayMs);
    else answerUnknown(line);
  };
  const answerUnknown = (line) => {
    if (options.resultBytes) write(`{"ok":true,"result":"${'x'.repeat(options.resultBytes)}"}\n`);
    else reply({ ok: true, received: line });
  };

  if (options.paused) {
    setInterval(() => {}, 1 << 30);
    return;
  }
  let pending = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', (chunk) => {
    pending += chunk;
    let feed;
    while ((feed = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, feed);
      pending = pending.slice(feed + 1);
      handle(line);
    }
  });
};
