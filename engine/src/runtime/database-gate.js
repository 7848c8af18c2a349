// A database as the engine's features use it (engine.db, the values of a connected base): a statement
// run for a stopped bot's session fails with BotStopped before it touches the file, as that session's
// calls to Discord already do. The program's own requests belong to no session and pass. A
// transaction that the session began while it ran is let finish: its end never leaves the connection
// inside it.

import { currentSession } from './bot-session.js';
import { BotStopped } from './rest-gate.js';

const RUNS = /** @type {const} */ (['run', 'get', 'all', 'iterate']);

/**
 * Puts the gate on the connection's statements, those already prepared excepted; answers the connection.
 * @param {import('node:sqlite').DatabaseSync} db
 */
export function gateDatabase(db) {
  const refuseOutsideTransaction = () => {
    if (currentSession()?.refusing && !db.isTransaction) throw new BotStopped();
  };
  const prepare = db.prepare.bind(db);
  db.prepare = (...args) => {
    const statement = prepare(...args);
    for (const name of RUNS) {
      const original = /** @type {(...values: any[]) => any} */ (statement[name]).bind(statement);
      Object.defineProperty(statement, name, {
        value: (...values) => {
          refuseOutsideTransaction();
          return original(...values);
        },
      });
    }
    return statement;
  };
  const exec = db.exec.bind(db);
  db.exec = (sql) => {
    refuseOutsideTransaction();
    exec(sql);
  };
  return db;
}
