// The editor draws the graph where the user can see it: in the part of the canvas inside the window,
// at opening, on "Centrer le workflow", after a restore, and wherever a block is added.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { starterWorkflow } from "@vorlane/model";
import { sessionForThisFile } from "../support/browser";
import { openWorkflowEditor } from "../support/editor";
import { connectedTo, TEST_SERVER } from "../support/fixtures";
import type { EngineSeed } from "../support/scripted-engine";

const session = sessionForThisFile();

const COMMAND = "3c5e7a9b-1d2f-4a6b-8c0d-2e4f6a8b0c1d";
const SIZES = [
  { width: 1200, height: 750 },
  { width: 1000, height: 660 },
  { width: 800, height: 560 },
];

function openEditor(size: { width: number; height: number }, engine: EngineSeed = {}, command?: string) {
  return openWorkflowEditor(session, { bridge: connectedTo(TEST_SERVER), engine, command, ...size });
}

/** The blocks (by id) not wholly inside the part of the canvas that the window shows. */
function blocksOutOfView(page: Page, ids?: string[]): Promise<string[]> {
  return page.evaluate((wanted) => {
    const canvas = document.querySelector(".flow-surface")!.getBoundingClientRect();
    const main = document.querySelector("main")!.getBoundingClientRect();
    const top = Math.max(canvas.top, main.top, 0);
    const bottom = Math.min(canvas.bottom, main.bottom, window.innerHeight);
    const left = Math.max(canvas.left, main.left, 0);
    const right = Math.min(canvas.right, main.right, window.innerWidth);
    return [...document.querySelectorAll<HTMLElement>(".react-flow__node")]
      .filter((node) => !wanted || wanted.includes(node.dataset.id!))
      .filter((node) => {
        const box = node.getBoundingClientRect();
        return box.top < top || box.bottom > bottom || box.left < left || box.right > right;
      })
      .map((node) => node.dataset.id!);
  }, ids);
}

/** Drags the canvas's background by (dx, dy), moving the view. */
async function pan(page: Page, dx: number, dy: number) {
  const box = (await page.locator(".react-flow__pane").boundingBox())!;
  const start = { x: box.x + 20, y: box.y + 20 };
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(start.x + dx, start.y + dy, { steps: 8 });
  await page.mouse.up();
}

/** A command of `count` blocks in one long row, far wider than the canvas shows even zoomed out. */
function longCommand(count: number) {
  const base = starterWorkflow();
  const trigger = { ...base.nodes[0]!, id: "b0", position: { x: 0, y: 0 } };
  const blocks = Array.from({ length: count - 1 }, (_, index) => ({
    id: `b${index + 1}`,
    kind: "log" as const,
    position: { x: 300 * (index + 1), y: 0 },
    data: { text: `Étape ${index + 1}` },
  }));
  const edges = blocks.map((block, index) => ({
    id: `e${index + 1}`,
    source: `b${index}`,
    target: block.id,
    branch: "next",
  }));
  return { ...base, name: "longue", nodes: [trigger, ...blocks], edges };
}

/** The block that has the focus, once it is drawn wholly in view; null while it is not. */
async function focusedBlockInView(page: Page): Promise<string | null> {
  const id = await page.evaluate(() => {
    const active = document.activeElement as HTMLElement | null;
    return active?.matches(".react-flow__node") ? active.dataset.id! : null;
  });
  return id !== null && (await blocksOutOfView(page, [id])).length === 0 ? id : null;
}

describe("the keyboard over a long command", () => {
  it("reaches every block of a 60-block command with Tab and Shift+Tab, each brought into view", async () => {
    const page = await openEditor(SIZES[0], { workflows: [{ id: COMMAND, versions: [longCommand(60)] }] }, "longue");
    const drawn = page.locator(".react-flow__node").first();
    await drawn.focus();
    const start = Number((await drawn.getAttribute("data-id"))!.slice(1));
    expect(await page.locator(".react-flow__node").count()).toBeLessThan(60);

    const reached: string[] = [];
    for (let index = start - 1; index >= 0; index -= 1) {
      await page.keyboard.press("Shift+Tab");
      await expect.poll(() => focusedBlockInView(page)).toBe(`b${index}`);
      reached.push(`b${index}`);
    }
    for (let index = 1; index < 60; index += 1) {
      await page.keyboard.press("Tab");
      await expect.poll(() => focusedBlockInView(page)).toBe(`b${index}`);
      reached.push(`b${index}`);
    }
    expect(new Set([...reached, `b${start}`]).size).toBe(60);

    // Past the last block the focus leaves the canvas as usual.
    await page.keyboard.press("Tab");
    await expect
      .poll(() => page.evaluate(() => Boolean(document.activeElement?.closest(".react-flow__node"))))
      .toBe(false);
    await page.close();
  });
});

describe("the graph in view", () => {
  it.each(SIZES)("shows a new command's blocks and centres them again at $width x $height", async (size) => {
    const page = await openEditor(size);
    await expect.poll(() => blocksOutOfView(page)).toEqual([]);
    const folder = process.env.VORLANE_SCREENSHOTS;
    if (folder) await page.screenshot({ path: `${folder}/editor-${size.width}x${size.height}.png` });

    await pan(page, 0, 400);
    expect(await blocksOutOfView(page)).not.toEqual([]);
    await page.getByRole("button", { name: "Centrer le workflow" }).click();
    await expect.poll(() => blocksOutOfView(page)).toEqual([]);
    await page.close();
  });

  it("brings each block added with the palette's + into view", async () => {
    const page = await openEditor(SIZES[0]);
    // The added block is the selected one; the canvas draws only the blocks in view, so it is found
    // once the view has come to it.
    const selected = page.locator(".react-flow__node.selected");
    const added = new Set<string>();
    for (let count = 1; count <= 6; count += 1) {
      await page.getByRole("button", { name: "Écrire dans le journal" }).click();
      await expect
        .poll(async () => {
          const id = await selected.getAttribute("data-id", { timeout: 1000 }).catch(() => null);
          if (id === null || added.has(id) || (await blocksOutOfView(page, [id])).length > 0) return false;
          added.add(id);
          return true;
        })
        .toBe(true);
    }
    await page.close();
  });

  it("brings an inserted reusable block into view", async () => {
    const model = {
      id: "m1",
      name: "Accueil",
      revision: 2,
      document: starterWorkflow(),
      updatedAt: "2026-12-01T09:00:00Z",
    };
    const page = await openEditor(SIZES[1], { compositions: [model] });
    await pan(page, 0, 300);
    await page.getByRole("button", { name: "Réutiliser" }).click();
    await page.getByRole("button", { name: "Insérer Accueil" }).click();
    const inserted = page.locator(".react-flow__node").nth(2);
    await inserted.waitFor();
    await expect.poll(async () => blocksOutOfView(page, [(await inserted.getAttribute("data-id"))!])).toEqual([]);
    await page.close();
  });

  it("shows the restored version's blocks", async () => {
    const versions = [starterWorkflow(), { ...starterWorkflow(), description: "Seconde version" }];
    const page = await openEditor(SIZES[2], { workflows: [{ id: COMMAND, versions }] }, "bonjour");
    await pan(page, 300, 300);
    await page.getByRole("button", { name: "Historique" }).click();
    await page.getByRole("button", { name: "Restaurer v1" }).click();
    await page.getByRole("button", { name: "Restaurer en brouillon" }).click();
    await page.getByText("Brouillon v3 · non publié").waitFor();
    await expect.poll(() => blocksOutOfView(page)).toEqual([]);
    await page.close();
  });
});
