import {
  Bot,
  Clock,
  Command,
  Database,
  FileText,
  LayoutDashboard,
  Server,
  Settings,
  WandSparkles,
  type LucideIcon,
} from "lucide-react";
import type { NavKey } from "../i18n/language";

export type NavItem = { key: NavKey; path: string; icon: LucideIcon };

export const NAV_ITEMS: readonly NavItem[] = [
  { key: "dashboard", path: "/", icon: LayoutDashboard },
  { key: "bots", path: "/bot", icon: Bot },
  { key: "servers", path: "/servers", icon: Server },
  { key: "commands", path: "/commands", icon: Command },
  { key: "modules", path: "/modules", icon: WandSparkles },
  { key: "automation", path: "/automation", icon: Clock },
  { key: "database", path: "/database", icon: Database },
  { key: "logs", path: "/logs", icon: FileText },
  { key: "settings", path: "/settings", icon: Settings },
];

export const WORKSPACE_ITEMS = NAV_ITEMS.slice(0, 8);
export const PREFERENCE_ITEMS = NAV_ITEMS.slice(8);

/** The entry whose path is exactly `pathname`; the dashboard when none is. */
export function currentNavKey(pathname: string): NavKey {
  return NAV_ITEMS.find((item) => item.path === pathname)?.key ?? "dashboard";
}

export const PRODUCT_INFO = { desktop: "Vorlane", version: "0.10.4" } as const;
