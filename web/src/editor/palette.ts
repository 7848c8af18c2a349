import {
  CodeXml,
  GitBranch,
  Hash,
  LockKeyhole,
  Mail,
  Plus,
  Save,
  ShieldCheck,
  Terminal,
  Trash2,
  Users,
  type LucideIcon,
} from "lucide-react";
import { BLOCK_LABELS, type BlockKind } from "@vorlane/model";

export type BlockLook = { label: string; icon: LucideIcon; color: string };

const look = (kind: BlockKind, icon: LucideIcon, color: string): [BlockKind, BlockLook] => [
  kind,
  { label: BLOCK_LABELS[kind], icon, color },
];

/** How each block kind looks in the palette, on the canvas and in the inspector. */
export const BLOCK_PALETTE: Readonly<Record<BlockKind, BlockLook>> = Object.fromEntries([
  look("composition", CodeXml, "#b88bff"),
  look("ticketOpen", Mail, "#43d9a3"),
  look("ticketClose", LockKeyhole, "#efb35f"),
  look("slash", Terminal, "#a977ed"),
  look("message", Mail, "#73a0ff"),
  look("embed", Hash, "#b88bff"),
  look("condition", GitBranch, "#efb35f"),
  look("addRole", Users, "#43d9a3"),
  look("removeRole", Users, "#ff859a"),
  look("createChannel", Hash, "#43d9a3"),
  look("renameChannel", Hash, "#73a0ff"),
  look("deleteChannel", Trash2, "#ff859a"),
  look("sendChannel", Mail, "#73a0ff"),
  look("directMessage", Mail, "#73a0ff"),
  look("randomMessage", Mail, "#efb35f"),
  look("setVariable", Terminal, "#b88bff"),
  look("data", Save, "#43d9a3"),
  look("compare", GitBranch, "#efb35f"),
  look("menu", GitBranch, "#b88bff"),
  look("button", Plus, "#b88bff"),
  look("form", Mail, "#b88bff"),
  look("database", Save, "#43d9a3"),
  look("databaseCondition", GitBranch, "#43d9a3"),
  look("debit", ShieldCheck, "#efb35f"),
  look("math", Terminal, "#73a0ff"),
  look("randomNumber", Hash, "#efb35f"),
  look("log", Terminal, "#b88bff"),
  look("stop", ShieldCheck, "#ff859a"),
]) as Record<BlockKind, BlockLook>;

export type PaletteKind = Exclude<BlockKind, "slash">;
export type BlockCategory = { name: string; kinds: readonly PaletteKind[] };

/** The palette's groups, in order; the trigger is in none. */
export const BLOCK_CATEGORIES: readonly BlockCategory[] = [
  { name: "Messages", kinds: ["message", "embed", "sendChannel", "directMessage", "randomMessage"] },
  { name: "Interactions", kinds: ["menu", "button", "form"] },
  { name: "Tickets", kinds: ["ticketOpen", "ticketClose"] },
  { name: "Réutilisables", kinds: ["composition"] },
  { name: "Salons", kinds: ["createChannel", "renameChannel", "deleteChannel"] },
  { name: "Membres", kinds: ["addRole", "removeRole"] },
  { name: "Base locale", kinds: ["database", "databaseCondition", "debit"] },
  {
    name: "Logique et données",
    kinds: ["condition", "compare", "setVariable", "data", "math", "randomNumber", "log", "stop"],
  },
];

const PALETTE_KINDS: ReadonlySet<string> = new Set(BLOCK_CATEGORIES.flatMap((category) => category.kinds));

export function isPaletteKind(value: unknown): value is PaletteKind {
  return typeof value === "string" && PALETTE_KINDS.has(value);
}

/** The groups holding a kind whose label and group name contain `search` (lower case), with those kinds. */
export function searchPalette(search: string): BlockCategory[] {
  const needle = search.toLowerCase();
  return BLOCK_CATEGORIES.map((category) => ({
    name: category.name,
    kinds: category.kinds.filter((kind) => `${BLOCK_LABELS[kind]} ${category.name}`.toLowerCase().includes(needle)),
  })).filter((category) => category.kinds.length > 0);
}

/** The drag data type a palette block travels under. */
export const BLOCK_DRAG_TYPE = "application/vorlane-block";
