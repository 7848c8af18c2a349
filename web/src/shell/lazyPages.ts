import { lazy } from "react";

// Pages other than the dashboard come in their own chunks, so that the first screen needs only the
// shell and the dashboard. Once the shell is up, `preloadPages` fetches them all while the user reads.

const loadBotPage = () => import("../pages/BotPage");
const loadServersPage = () => import("../pages/ServersPage");
const loadLogsPage = () => import("../pages/LogsPage");
const loadSettingsPage = () => import("../pages/SettingsPage");

export const BotPage = lazy(() => loadBotPage().then((module) => ({ default: module.BotPage })));
export const ServersPage = lazy(() => loadServersPage().then((module) => ({ default: module.ServersPage })));
export const LogsPage = lazy(() => loadLogsPage().then((module) => ({ default: module.LogsPage })));
export const SettingsPage = lazy(() => loadSettingsPage().then((module) => ({ default: module.SettingsPage })));

/** Starts loading every deferred page; a failure here is left to the page's own load when it is shown. */
export function preloadPages(): void {
  for (const load of [loadBotPage, loadServersPage, loadLogsPage, loadSettingsPage]) load().catch(() => {});
}

/** An effect that runs `work` once the next frame is out; its cleanup cancels what is still pending. */
export function afterNextFrame(work: () => void): () => () => void {
  return () => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => (timer = setTimeout(work, 0)));
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  };
}
