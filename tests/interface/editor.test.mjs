// The workflow editor in the real program, with the bot's engine connected to the Discord stand-in: the
// /bonjour template is opened in view of the window that the program fits to a 1280 x 800 screen,
// changed, saved and published, Discord registers it, a member's run of the command gets the new answer,
// and each export lands in the download folder without replacing the last one, its place told; a step
// back through the window's history asks before it leaves a changed draft.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { GUILD_ID } from '../../engine/test/support/discord-guild.mjs';
import { chooseFile, clickElement, typeInto, waitFor } from '../shell/support/desktop.mjs';
import { programUnderTest } from './program.mjs';

/** /doubler: a variable set to "xy", then 22 blocks that each double it, then a message. */
function doublingCommand() {
  const kinds = [
    ['trigger', 'slash', { allowedRoles: [], allowedChannels: [], permissions: '0', cooldown: 0, ephemeral: true }],
    ...Array.from({ length: 23 }, (_, index) => [
      `set${index}`,
      'setVariable',
      { key: 'a', value: index === 0 ? 'xy' : '{var:a}{var:a}' },
    ]),
    ['end', 'message', { text: '{var:a}' }],
  ];
  const nodes = kinds.map(([id, kind, data], index) => ({ id, kind, position: { x: 300 * index, y: 0 }, data }));
  const edges = nodes
    .slice(1)
    .map((node, index) => ({ id: `e${index}`, source: nodes[index].id, target: node.id, branch: 'next' }));
  return { schemaVersion: 1, name: 'doubler', description: 'Double un texte', nodes, edges };
}

/** How many blocks of the canvas are not wholly inside the window's part of it. */
const BLOCKS_OUT_OF_VIEW = `(() => {
  const canvas = document.querySelector(".flow-surface").getBoundingClientRect();
  const main = document.querySelector("main").getBoundingClientRect();
  const top = Math.max(canvas.top, main.top, 0), bottom = Math.min(canvas.bottom, main.bottom, window.innerHeight);
  const left = Math.max(canvas.left, main.left, 0), right = Math.min(canvas.right, main.right, window.innerWidth);
  return [...document.querySelectorAll(".react-flow__node")].filter((node) => {
    const box = node.getBoundingClientRect();
    return box.top < top || box.bottom > bottom || box.left < left || box.right > right;
  }).length;
})()`;

describe('the workflow editor of the real program', () => {
  const desktop = programUnderTest({ withDiscord: true });
  let discord, page, read, text, waitForText;
  before(() => ({ discord, page, read, text, waitForText } = desktop));

  test('the /bonjour template, changed, saved and published, answers on Discord', async () => {
    assert.equal((await desktop.saveBotForDiscord()).ok, true);
    assert.equal((await desktop.startBot()).ok, true);

    await clickElement(page, "nav a[href='/commands']");
    await waitForText('.section-heading span', '0 sur ce serveur');
    await clickElement(page, "//button[normalize-space()='Ouvrir le modèle /bonjour'][not(@disabled)]");
    await waitFor(
      () => read("document.querySelectorAll('.react-flow__node').length === 2"),
      'the template on the canvas',
    );

    // The canvas runs below the window's edge: the blocks are drawn in the part of it that shows.
    assert.equal(
      await read('window.innerHeight < document.querySelector(".flow-surface").getBoundingClientRect().bottom'),
      true,
    );
    await waitFor(async () => (await read(BLOCKS_OUT_OF_VIEW)) === 0, "the template's blocks in view");

    await clickElement(page, ".react-flow__node[data-id='message']");
    await typeInto(page, "textarea[aria-label='Texte du message']", 'Salut {username}, bienvenue sur {server} !');
    await clickElement(page, "//button[normalize-space()='Enregistrer et publier'][not(@disabled)]");
    await waitForText(
      '.toast span',
      'Discord confirme /bonjour sur Serveur de test. Vous pouvez la tester dans Discord.',
      60000,
    );
    await waitForText('.vorlane-topbar small', 'Brouillon v1 · publié v1');

    const registered = [...discord.commands.values()].filter((command) => command.name === 'bonjour');
    assert.equal(registered.length, 1, 'one /bonjour command on Discord');
    assert.equal(registered[0].guild_id, GUILD_ID);
    assert.equal(registered[0].description, 'Une première commande personnalisée');

    discord.slash('bonjour');
    const reply = await desktop.discordMessage((message) => message.content?.startsWith('Salut'), 'the answer');
    assert.equal(reply.content, 'Salut membre, bienvenue sur Serveur de test !');

    // The export is a download: the program saves it in the download folder, here the home folder, and
    // a second one beside the first.
    for (const name of ['bonjour.json', 'bonjour (1).json']) {
      await clickElement(page, "//button[normalize-space()='Exporter']");
      const exported = path.join(process.env.HOME, name);
      await desktop.expectToast(`Export enregistré dans ${exported}.`);
      const document = JSON.parse(readFileSync(exported, 'utf8'));
      assert.deepEqual(Object.keys(document), ['schemaVersion', 'name', 'description', 'nodes', 'edges']);
      assert.equal(document.nodes[1].data.text, 'Salut {username}, bienvenue sur {server} !');
    }

    await clickElement(page, "button[aria-label='Retour aux commandes']");
    await waitFor(
      async () => /Version publiée/.test((await text('.workflow-row')) ?? ''),
      'the published command listed',
    );
  });

  test("the window's step back asks before it leaves a changed draft, and stays when refused", async () => {
    const question = "//*[@role='alertdialog'][.//h2[normalize-space()='Fermer ce brouillon ?']]";
    await clickElement(page, "//button[normalize-space()='Créer une commande'][not(@disabled)]");
    await waitFor(() => read("document.querySelectorAll('.react-flow__node').length === 2"), 'a new command');

    await page.command('POST', '/back', {});
    await clickElement(page, `${question}//button[normalize-space()='Annuler']`);
    await desktop.waitForPage('/commands', 'Commandes');
    assert.equal(await read("document.querySelectorAll('.workflow-vorlane').length"), 1);

    await page.command('POST', '/back', {});
    await clickElement(page, `${question}//button[normalize-space()='Fermer sans enregistrer']`);
    await desktop.waitForPage('/', 'Vue d’ensemble');
  });

  test('a named pipe chosen for an import is refused in French, and nothing is imported', async () => {
    const pipe = path.join(desktop.folders.root, 'commande.json');
    execFileSync('mkfifo', [pipe]);
    await clickElement(page, "nav a[href='/commands']");
    await clickElement(page, "//button[normalize-space()='Créer une commande'][not(@disabled)]");
    await waitFor(() => read("document.querySelectorAll('.react-flow__node').length === 2"), 'a new command');

    await chooseFile(page, '.workflow-import input', pipe);
    await desktop.expectToast('Fichier vide ou illisible.');
    assert.equal(await read("document.querySelectorAll('[role=alertdialog]').length"), 0, 'no question asked');
    assert.equal(await text('.vorlane-topbar strong'), '/bonjour');

    // Out of the new command, as the user would leave it, for the next test.
    await page.command('POST', '/back', {});
    await clickElement(
      page,
      "//*[@role='alertdialog'][.//h2[normalize-space()='Fermer ce brouillon ?']]//button[normalize-space()='Fermer sans enregistrer']",
    );
    await desktop.waitForPage('/', 'Vue d’ensemble');
  });

  test('the preview of a command that doubles a text ends with the sentence of its bound, in a few seconds', async () => {
    const saved = await page.invoke('engine_request', {
      botId: 'legacy',
      payload: { action: 'saveWorkflow', guildId: GUILD_ID, draft: doublingCommand() },
    });
    assert.equal(saved.value?.ok, true, JSON.stringify(saved));
    await clickElement(page, "nav a[href='/commands']");
    await clickElement(
      page,
      "//*[contains(@class, 'workflow-row')][contains(., '/doubler')]//button[normalize-space()='Ouvrir l’éditeur']",
    );
    await clickElement(page, "//button[normalize-space()='Visualiser']");
    await clickElement(page, "//button[normalize-space()='Exécuter l’aperçu'][not(@disabled)]");
    // A generous bound: it tells a run that ends at its thirteenth block from a window frozen for long.
    await waitForText(
      '.preview-transcript [role=alert]',
      'Texte trop long une fois ses variables remplies (6 000 caractères maximum).',
      30000,
    );
    assert.equal(await read("document.querySelectorAll('.preview-message').length"), 0);
  });
});
