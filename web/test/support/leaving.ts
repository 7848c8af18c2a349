// The ways out of a page that holds unsaved work, and the question that they raise.
import { expect } from "vitest";
import type { Page } from "playwright-core";
import { recordedCalls, scripted } from "./browser";

/** What a page with unsaved work asks before it is left: the question's title and its leaving button. */
export type Asking = { question: string; leaveLabel: string };

/** The question a way out raises: answered with the page's own buttons, or the browser's for a reload. */
export type Question = (agree: boolean) => Promise<void>;

export const askedInPage =
  (page: Page, { question, leaveLabel }: Asking): Question =>
  async (agree) => {
    const dialog = page.getByRole("alertdialog", { name: question });
    await dialog.getByRole("button", { name: agree ? leaveLabel : "Annuler" }).click();
    await expect.poll(() => dialog.count()).toBe(0);
  };

export type WayOut = {
  way: string;
  take: (page: Page, asking: Asking) => Promise<Question>;
  arrived: (page: Page) => Promise<unknown>;
  /** The page stays on screen while the program ends. */
  ends?: boolean;
};

export const quitCalls = async (page: Page) => (await recordedCalls(page, "quit_application")).length;

/** Confirms the quit question that the window's close button raises. */
export async function quitThroughCloseButton(page: Page): Promise<void> {
  await scripted(page, `s.emit("close-confirmation")`);
  const quit = page.getByRole("alertdialog", { name: "Quitter Vorlane ?" });
  await quit.getByRole("button", { name: "Arrêter tous les bots et quitter" }).click();
}

/** The tray's quit; answers whether the page kept it, to ask first. */
export const quitThroughTray = (page: Page) => scripted<boolean>(page, `s.emit("tray-quit")`);

/** The two ways of quitting the program, from the window's close button and from the tray. */
export const QUITTING: WayOut[] = [
  {
    way: "the program's quit question",
    take: async (page, asking) => {
      await quitThroughCloseButton(page);
      return askedInPage(page, asking);
    },
    arrived: (page) => expect.poll(() => quitCalls(page)).toBe(1),
    ends: true,
  },
  {
    way: "the tray's quit",
    take: async (page, asking) => {
      expect(await quitThroughTray(page), "the page keeps the quit").toBe(true);
      return askedInPage(page, asking);
    },
    arrived: (page) => expect.poll(() => quitCalls(page)).toBe(1),
    ends: true,
  },
];
