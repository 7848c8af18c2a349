// Files that cannot be read, or whose text is not UTF-8, in each place that imports a file: the page
// says so in French and imports nothing.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { defaultModulesConfig, starterWorkflow } from "@vorlane/model";
import { choosePath, engineRequests, openInterface, sessionForThisFile } from "../support/browser";
import { openWorkflowEditor } from "../support/editor";
import { connectedTo, GENERAL, TEST_SERVER } from "../support/fixtures";

const session = sessionForThisFile();

const UNREADABLE = "Fichier vide ou illisible.";
const NOT_UTF8 = "Fichier illisible : enregistrez-le en UTF-8.";
const ACCENTED = "Bienvenue à tous, élève";

let folder = "";
beforeAll(() => {
  folder = mkdtempSync(path.join(tmpdir(), "vorlane-imports-"));
  execFileSync("mkfifo", [path.join(folder, "tube.json")]);
  mkdirSync(path.join(folder, "dossier.json"));
  symlinkSync("/dev/zero", path.join(folder, "zero.json"));
  // Files that each place would import, were they read as UTF-8.
  const command = starterWorkflow();
  command.nodes[1]!.data = { text: ACCENTED };
  writeFileSync(path.join(folder, "commande-latin1.json"), Buffer.from(JSON.stringify(command), "latin1"));
  const backup = {
    modules: { ...defaultModulesConfig(), welcome: { ...defaultModulesConfig().welcome, text: ACCENTED } },
  };
  writeFileSync(path.join(folder, "modules-latin1.json"), Buffer.from(JSON.stringify(backup), "latin1"));
});
afterAll(() => rmSync(folder, { recursive: true, force: true }));

type ImportPlace = {
  place: string;
  latin1: string;
  open(): Promise<Page>;
  picker: string;
  /** Fails unless the page still holds what it held before the import. */
  importedNothing(page: Page): Promise<void>;
};

const places: ImportPlace[] = [
  {
    place: "the command editor",
    latin1: "commande-latin1.json",
    open: () => openWorkflowEditor(session, { bridge: connectedTo(TEST_SERVER) }),
    picker: ".workflow-import input",
    importedNothing: async (page) => {
      expect(await page.locator(".react-flow__node", { hasText: "tous" }).count()).toBe(0);
      expect(await page.locator(".vorlane-topbar strong").innerText()).toBe("/bonjour");
    },
  },
  {
    place: "the modules backup",
    latin1: "modules-latin1.json",
    open: async () => {
      const page = await openInterface(session, {
        path: "/modules",
        bridge: connectedTo(TEST_SERVER),
        engine: {
          guildData: { channels: [{ id: GENERAL, name: "general" }], roles: [] },
          modules: defaultModulesConfig(),
        },
      });
      await page.getByRole("combobox", { name: "Serveur de configuration" }).click();
      await page.getByRole("option", { name: "Serveur de test" }).click();
      await page.locator(".module-grid").waitFor();
      return page;
    },
    picker: ".file-button input[type=file]",
    importedNothing: async (page) => expect(await engineRequests(page, "importGuild")).toEqual([]),
  },
];

describe.each(places)("a file imported into $place", ({ open, picker, latin1, importedNothing }) => {
  it.each([
    { file: "tube.json", what: "a named pipe", refusal: UNREADABLE },
    { file: "dossier.json", what: "a folder", refusal: UNREADABLE },
    { file: "zero.json", what: "a link to /dev/zero", refusal: UNREADABLE },
    { file: latin1, what: "a Latin-1 text", refusal: NOT_UTF8 },
  ])("is refused in French when it is $what", async ({ file, refusal }) => {
    const page = await open();
    await choosePath(page, picker, path.join(folder, file));
    await page.locator(".toast", { hasText: refusal }).waitFor();
    expect(await page.getByRole("alertdialog").count()).toBe(0);
    await importedNothing(page);
    await page.close();
  });
});
