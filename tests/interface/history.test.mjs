// The version history of a command in the real program, with its bot's engine connected to the Discord
// stand-in: three saves from the editor make three versions, then the first is restored as the draft.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import { clickElement, typeInto, waitFor } from '../shell/support/desktop.mjs';
import { programUnderTest } from './program.mjs';

const enabledButton = (label) => `//button[normalize-space()='${label}'][not(@disabled)]`;
const DESCRIPTION = "//label[span='Description Discord']/input";

describe('the version history of the real program', () => {
  const desktop = programUnderTest({ withDiscord: true });
  const { expectToast } = desktop;
  let page, read, text, waitForText;
  before(() => ({ page, read, text, waitForText } = desktop));

  const versionTitles = () =>
    read("[...document.querySelectorAll('.history-versions article strong')].map((title) => title.textContent)");

  test('three saves make three versions; restoring the first makes it the draft again', async () => {
    assert.equal((await desktop.saveBotForDiscord()).ok, true);
    assert.equal((await desktop.startBot()).ok, true);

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
