import { z } from "zod";
import { EMBED_TITLE_MAX_LENGTH, LABEL_MAX_LENGTH, MESSAGE_MAX_LENGTH } from "../shared/limits";
import { discordIdSchema, integer, optionalDiscordIdSchema, text } from "../shared/values";

/** The ticket module of one server, as the engine accepts it. */
export const ticketConfigSchema = z.strictObject({
  enabled: z.boolean(),
  panelChannelId: optionalDiscordIdSchema,
  categoryId: optionalDiscordIdSchema,
  supportRoleIds: z
    .array(discordIdSchema)
    .refine((ids) => new Set(ids).size === ids.length, "Chaque rôle doit être unique."),
  title: text(1, EMBED_TITLE_MAX_LENGTH),
  text: text(1, MESSAGE_MAX_LENGTH),
  buttonLabel: text(1, LABEL_MAX_LENGTH),
  welcome: text(1, MESSAGE_MAX_LENGTH),
  maxOpenPerMember: integer(1, 100),
});

export type TicketConfig = z.output<typeof ticketConfigSchema>;

/** The ticket settings shown while a server's own have not been answered (frozen). */
export const defaultTicketConfig: TicketConfig = Object.freeze({
  enabled: false,
  panelChannelId: "",
  categoryId: "",
  supportRoleIds: Object.freeze([]) as unknown as string[],
  title: "Contacter le support",
  text: "Ouvrez un ticket privé avec notre équipe.",
  buttonLabel: "Ouvrir un ticket",
  welcome: "Bienvenue dans votre ticket. Décrivez votre demande.",
  maxOpenPerMember: 1,
});

export type TicketStatus = "open" | "closed" | "creating";

/** One item of the recent tickets list. */
export interface TicketRecord {
  id: string;
  /** Empty while the ticket's channel is being created. */
  channelId: string;
  ownerId: string;
  status: TicketStatus;
}
