// The version history of a command in the real program, with its bot's engine connected to the Discord
// stand-in: three saves from the editor make three versions, then the first is restored as the draft.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DiscordGuild, GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import {
  clickElement,
  freshFolders,
  launch,
  pageReader,
  quitThroughPage,
  typeInto,
  waitFor,
} from '../shell/support/desktop.mjs';

const enabledButton = (label) => `//button[normalize-space()='${label}'][not(@disabled)]`;
const DESCRIPTION = "//label[span='Description Discord']/input";

describe('the version history of the real program', () => {
  const folders = freshFolders();
  let discord;
  let program;
  let page;
  let read, text, waitForText;

  const versionTitles = () =>
    read("[...document.querySelectorAll('.history-versions article strong')].map((title) => title.textContent)");

  async function expectToast(expected) {
    await waitForText('.toast span', expected);
    await clickElement(page, '.toast button');
    await waitFor(async () => (await text('.toast')) === null, 'the toast closed');
  }

  before(async () => {
    discord = await new DiscordGuild().listen();
    program = await launch({ ...folders.env, ...discord.environment() });
    page = program.session;
    ({ read, text, waitForText } = pageReader(page));
  });

  after(async () => {
    const exit = await quitThroughPage(program, async () => {
      await discord.close();
      folders.remove();
    });
    assert.equal(exit.code, 0, 'the program quits cleanly');
  });

  test('three saves make three versions; restoring the first makes it the draft again', async () => {
    const config = { applicationId: discord.applicationId, guildId: '', minimizeToTray: true, memberEvents: false };
    assert.equal((await page.invoke('save_config', { botId: 'legacy', config, token: discord.token })).ok, true);
    assert.equal((await page.invoke('runtime_action', { botId: 'legacy', action: 'start', guildId: null })).ok, true);

    await clickElement(page, "nav a[href='/commands']");
    await waitForText('.section-heading span', '0 sur ce serveur');
    await clickElement(page, enabledButton('Ouvrir le modèle /bonjour'));
    await waitForText('.vorlane-topbar small', 'Brouillon local non enregistré');

    const descriptions = ['Première version', 'Deuxième version', 'Troisième version'];
    for (const [index, description] of descriptions.entries()) {
      await typeInto(page, DESCRIPTION, description);
      await clickElement(page, enabledButton('Enregistrer'));
      await expectToast('Brouillon enregistré sur ce PC. Il n’est pas encore modifié dans Discord.');
      await waitForText('.vorlane-topbar small', `Brouillon v${index + 1} · non publié`);
    }

    await clickElement(page, enabledButton('Historique'));
    await waitFor(async () => (await versionTitles()).length === 3, 'three versions listed');
    assert.deepEqual(await versionTitles(), ['Version 3 · /bonjour', 'Version 2 · /bonjour', 'Version 1 · /bonjour']);
    assert.equal(await text('.history-dialog .button-row.spaced span'), 'Page 1 · 3 version(s)');

    await clickElement(page, enabledButton('Restaurer v1'));
    await clickElement(page, enabledButton('Restaurer en brouillon'));
    await expectToast('Version restaurée en brouillon. Republiez explicitement pour changer la commande Discord.');
    await waitForText('.vorlane-topbar small', 'Brouillon v4 · non publié');
    assert.equal(await read("document.querySelector('.history-dialog') === null"), true, 'the history closed');
    const description = `document.evaluate("${DESCRIPTION}", document, null, XPathResult.FIRST_ORDERED_NODE_TYPE).singleNodeValue.value`;
    assert.equal(await read(description), 'Première version');

    await clickElement(page, enabledButton('Historique'));
    await waitFor(async () => (await versionTitles()).length === 4, 'four versions listed');
    assert.equal(await text('.history-versions article small'), 'Restauration');
    const listed = await page.invoke('engine_request', {
      botId: 'legacy',
      payload: { action: 'listWorkflows', guildId: GUILD_ID },
    });
    const [record] = listed.value.result;
    assert.equal(record.revision, 4);
    assert.equal(record.draft.description, 'Première version');
  });
});
