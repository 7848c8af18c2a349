import type { Page } from "playwright-core";
import { openInterface, type OpenOptions, type Session } from "./browser";

export type EditorOpening = OpenOptions & {
  command?: string;
  /** Steps taken on the commands page before the editor opens, such as a way through the history. */
  beforeOpening?: (page: Page) => Promise<void>;
};

/**
 * Opens the commands page and, on it, the editor: on the saved command named `command`, or on a new
 * one; resolves once the canvas shows its blocks.
 */
export async function openWorkflowEditor(session: Session, options: EditorOpening): Promise<Page> {
  const { command, beforeOpening, ...opening } = options;
  const page = await openInterface(session, { path: "/commands", ...opening });
  await beforeOpening?.(page);
  const opener = command
    ? page.locator(".workflow-row", { hasText: `/${command}` }).getByRole("button", { name: "Ouvrir l’éditeur" })
    : page.getByRole("button", { name: "Créer une commande" }).first();
  await opener.click();
  await page.locator(".react-flow__node").nth(1).waitFor();
  return page;
}

/** Drags with the mouse from the centre of one element to the centre of another. */
export async function dragBetween(page: Page, from: string, to: string): Promise<void> {
  const start = (await page.locator(from).boundingBox())!;
  const end = (await page.locator(to).boundingBox())!;
  await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
  await page.mouse.down();
  await page.mouse.move(end.x + end.width / 2, end.y + end.height / 2, { steps: 12 });
  await page.mouse.up();
}
