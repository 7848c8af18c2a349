import { useSyncExternalStore } from "react";
import type { Language } from "../api/types";
import { EN_TRANSLATIONS } from "./english";

const LANGUAGE_KEY = "vorlane:language";

/** The language recorded by the last load: English only when "en" was stored, French otherwise. */
export function storedLanguage(): Language {
  try {
    return window.localStorage.getItem(LANGUAGE_KEY) === "en" ? "en" : "fr";
  } catch {
    return "fr";
  }
}

let currentLanguage: string = storedLanguage();
const subscribers = new Set<() => void>();

export function getLanguage(): string {
  return currentLanguage;
}

/** Makes `language` current, records it for the next load and re-renders every subscriber. */
export function setLanguage(language: string): void {
  currentLanguage = language;
  document.documentElement.lang = language;
  try {
    window.localStorage.setItem(LANGUAGE_KEY, language);
  } catch {
    // The native preferences still hold the language.
  }
  for (const notify of [...subscribers]) notify();
}

function subscribe(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

/** Re-renders the calling component after each language change. */
export function useLanguage(): string {
  return useSyncExternalStore(subscribe, getLanguage, getLanguage);
}

/** Looks a French text up in the English table; outer white space survives, unknown texts stay French. */
export function translate(text: string): string {
  if (currentLanguage === "fr") return text;
  const trimmed = text.trim();
  if (!trimmed) return text;
  const english = EN_TRANSLATIONS[trimmed.replace(/\s+/g, " ")];
  return english === undefined ? text : text.replace(trimmed, () => english);
}

export const NAV_LABELS = {
  dashboard: "Vue d’ensemble",
  bots: "Mon bot privé",
  servers: "Serveurs Discord",
  commands: "Commandes",
  modules: "Modules",
  automation: "Tickets et planification",
  database: "Base de données",
  logs: "Journal d’activité",
  settings: "Paramètres",
} as const;

export type NavKey = keyof typeof NAV_LABELS;

export function navLabel(key: NavKey): string {
  return translate(NAV_LABELS[key]);
}
