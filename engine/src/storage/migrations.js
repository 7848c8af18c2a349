// Schema of engine.db. Every row is keyed by the bot's application id and the Discord server id;
// Discord ids are stored as text. Each migration runs once, in order, recorded in user_version.

export const MIGRATIONS = [
  `
  CREATE TABLE IF NOT EXISTS database_connections (
    application_id TEXT PRIMARY KEY,
    file_path TEXT NOT NULL
  );
  CREATE TABLE IF NOT EXISTS workflows (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    published_revision INTEGER,
    enabled INTEGER NOT NULL DEFAULT 1,
    draft TEXT NOT NULL,
    published TEXT,
    discord_command_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id, id)
  );
  CREATE TABLE IF NOT EXISTS workflow_versions (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    workflow_id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    document TEXT NOT NULL,
    origin TEXT NOT NULL,
    saved_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id, workflow_id, revision)
  );
  CREATE TABLE IF NOT EXISTS compositions (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    id TEXT NOT NULL,
    name TEXT NOT NULL,
    revision INTEGER NOT NULL,
    document TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id, id)
  );
  CREATE TABLE IF NOT EXISTS guild_modules (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    config TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id)
  );
  CREATE TABLE IF NOT EXISTS ticket_settings (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    config TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id)
  );
  CREATE TABLE IF NOT EXISTS tickets (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    id TEXT NOT NULL,
    channel_id TEXT NOT NULL DEFAULT '',
    owner_id TEXT NOT NULL,
    status TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id, id)
  );
  CREATE TABLE IF NOT EXISTS schedules (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    id TEXT NOT NULL,
    schedule TEXT NOT NULL,
    next_at TEXT NOT NULL,
    last_status TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id, id)
  );
  CREATE TABLE IF NOT EXISTS ping_publications (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    published_at TEXT NOT NULL,
    PRIMARY KEY (application_id, guild_id)
  );
  CREATE TABLE IF NOT EXISTS ping_runs (
    application_id TEXT NOT NULL,
    guild_id TEXT NOT NULL,
    run_count INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (application_id, guild_id)
  );
  `,
  // A ticket whose change was made on Discord keeps the notice of it to post (with the button that
  // undoes it) until it is posted, and who asked for the change: no one for the desktop program.
  `
  ALTER TABLE tickets ADD COLUMN notice_awaited INTEGER NOT NULL DEFAULT 0;
  ALTER TABLE tickets ADD COLUMN notice_by TEXT NOT NULL DEFAULT '';
  `,
];
