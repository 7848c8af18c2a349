// The version history of a command in the real program, with its bot's engine connected to the Discord
// stand-in: three saves from the editor, then the first version restored as the new draft.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { DiscordStandIn } from "../../engine/test/support/discord-standin.mjs";
import { clickElement, freshFolders, launch, typeInto, waitFor } from "../shell/support/desktop.mjs";

const GUILD = "300000000000000001";

describe("the version history in the real program", () => {
  const folders = freshFolders();
  let discord;
  let program;
  let page;

  const read = (expression) => page.execute(`done(${expression})`);
  const text = (selector) => read(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  const texts = (selector) =>
    read(`[...document.querySelectorAll(${JSON.stringify(selector)})].map((element) => element.textContent)`);
  const waitForText = (selector, expected) =>
    waitFor(async () => (await text(selector)) === expected, `"${expected}" in ${selector}`, 30000);
  const button = (label) => `//button[normalize-space(.)='${label}' and not(@disabled)]`;

  async function expectToast(expected) {
    await waitForText(".toast span", expected);
    await clickElement(page, ".toast button");
    await waitFor(async () => (await text(".toast")) === null, "the toast closed");
  }

  async function engineRequest(payload) {
    const answer = await page.invoke("engine_request", { botId: "legacy", payload });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.ok, true, JSON.stringify(answer.value));
    return answer.value.result;
  }

  before(async () => {
    discord = await new DiscordStandIn().listen();
    program = await launch({ ...folders.env, ...discord.environment() });
    page = program.session;
    const config = { applicationId: discord.applicationId, guildId: GUILD, minimizeToTray: true, memberEvents: false };
    assert.deepEqual(await page.invoke("save_config", { botId: "legacy", config, token: discord.token }), { ok: true, value: null });
    await page.invoke("runtime_action", { botId: "legacy", action: "start", guildId: null });
    await waitFor(async () => {
      const answer = await page.invoke("runtime_action", { botId: "legacy", action: "status", guildId: null });
      return answer.value?.data?.status === "connected";
    }, "the bot connected to the stand-in", 60000);
  });

  after(async () => {
    let exit = null;
    program.app.ended.then((outcome) => (exit = outcome));
    await page.execute("window.__VORLANE__.invoke('quit_application'); done(true)").catch(() => {});
    await waitFor(() => exit, "the program's exit").finally(async () => {
      program.app.child.kill("SIGKILL");
      await program.close();
      await discord.close();
      folders.remove();
    });
    assert.equal(exit.code, 0, "the program quits cleanly");
  });

  test("three saves make three versions; restoring the first makes it the draft", async () => {
    await clickElement(page, "nav a[href='/commands']");
    await clickElement(page, button("Créer une commande"));
    await waitForText(".vorlane-topbar small", "Brouillon local non enregistré");

    const description = "//label[span='Description Discord']/input";
    for (const [index, words] of ["Première version", "Deuxième version", "Troisième version"].entries()) {
      await typeInto(page, description, words);
      await clickElement(page, button("Enregistrer"));
      await expectToast("Brouillon enregistré sur ce PC. Il n’est pas encore modifié dans Discord.");
      await waitForText(".vorlane-topbar small", `Brouillon v${index + 1} · non publié`);
    }

    await clickElement(page, button("Historique"));
    await waitFor(async () => (await texts(".history-versions article strong")).length === 3, "three versions");
    assert.deepEqual(await texts(".history-versions article strong"), [
      "Version 3 · /bonjour",
      "Version 2 · /bonjour",
      "Version 1 · /bonjour",
    ]);
    await clickElement(page, button("Restaurer v1"));
    await clickElement(page, button("Restaurer en brouillon"));
    await expectToast("Version restaurée en brouillon. Republiez explicitement pour changer la commande Discord.");
    await waitForText(".vorlane-topbar small", "Brouillon v4 · non publié");
    assert.equal(await read("document.querySelector('.history-dialog') === null"), true, "the history closed");
    assert.equal(await read(`document.evaluate("${description}", document).iterateNext().value`), "Première version");

    await clickElement(page, button("Historique"));
    await waitFor(async () => (await texts(".history-versions article strong")).length === 4, "four versions");
    assert.equal((await texts(".history-versions article small"))[0], "Restauration");
    const [record] = await engineRequest({ action: "listWorkflows", guildId: GUILD });
    assert.equal(record.revision, 4);
    assert.equal(record.draft.description, "Première version");
  });
});
