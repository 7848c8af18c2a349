import { DISCORD_ID_MESSAGE, discordIdSchema, optionalDiscordIdSchema } from "@vorlane/model";
import { z } from "zod";
import type { Config, SavedConfig } from "../api/types";

/** The same rules as the native side: two well-formed ids (the server may be empty), two switches. */
export const configSchema = z.strictObject({
  applicationId: discordIdSchema,
  guildId: optionalDiscordIdSchema,
  minimizeToTray: z.boolean(),
  memberEvents: z.boolean(),
});

/** The record the bot page sends: the edited fields, and the saved values of the fields it never edits. */
export function buildConfig(applicationId: string, memberEvents: boolean, saved: SavedConfig | undefined): Config {
  return {
    applicationId: applicationId.trim(),
    guildId: saved?.config?.guildId ?? "",
    minimizeToTray: saved?.config?.minimizeToTray ?? true,
    memberEvents,
  };
}

/** The first failing rule's message, or null when the record may be sent. */
export function configError(config: Config): string | null {
  const result = configSchema.safeParse(config);
  return result.success ? null : (result.error.issues[0]?.message ?? DISCORD_ID_MESSAGE);
}
