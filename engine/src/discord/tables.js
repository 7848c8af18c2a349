// Tables of engine.db that the Discord features keep beside the core schema. Created if missing, in one
// write transaction, so that engines opening the same new file together cannot break them.

import { inTransaction } from '../storage/sqlite.js';

const TABLES = `
  CREATE TABLE IF NOT EXISTS discord_panels (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    panel_id TEXT NOT NULL,
    channel_id TEXT NOT NULL,
    message_id TEXT NOT NULL,
    published_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id, kind)
  );
  CREATE TABLE IF NOT EXISTS moderation_warnings (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    member_id TEXT NOT NULL,
    moderator_id TEXT NOT NULL,
    reason TEXT NOT NULL,
    created_at TEXT NOT NULL
  );
  CREATE INDEX IF NOT EXISTS moderation_warnings_member ON moderation_warnings (application_id, guild_id, member_id);
  CREATE TABLE IF NOT EXISTS workflow_data (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    owner TEXT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id, owner, key)
  );
`;

export function ensureDiscordTables(db) {
  inTransaction(db, () => db.exec(TABLES));
}
