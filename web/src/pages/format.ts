/** At least two digits, a leading 0 added: 3 → "03", 12 → "12". */
export function twoDigits(count: number): string {
  return String(count).padStart(2, "0");
}

/** Hours, minutes and seconds in local time, French style. */
export function frenchTime(at: string | number | undefined): string {
  if (at === undefined || at === null || at === "") return "";
  const date = new Date(at);
  return Number.isNaN(date.getTime()) ? String(at) : date.toLocaleTimeString("fr-FR");
}

export const RUNTIME_STATUS_LABELS: Record<string, string> = {
  stopped: "Arrêté",
  connecting: "Connexion…",
  connected: "Connecté",
  reconnecting: "Reconnexion…",
  error: "Erreur de connexion",
};
