// The database, modules and automation pages of the real program, with the bot's engine connected to
// the loopback Discord stand-in: used through the window as a user would, checked on the stand-in.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { clickElement, typeInto, waitFor } from '../shell/support/desktop.mjs';
import { ANNOUNCES, GENERAL } from '../../engine/test/support/discord-guild.mjs';
import { programUnderTest } from './program.mjs';

const screenshots = process.env.VORLANE_SCREENSHOTS;

describe('the data pages of the real program, with a bot on the Discord stand-in', () => {
  const desktop = programUnderTest({ withDiscord: true });
  const { expectToast } = desktop;
  let discord, page, read, text, waitForText;

  /** Opens the select named `label` (inside `scope`, an XPath) and chooses the option reading `option`. */
  async function choose(label, option, scope = '') {
    await clickElement(page, `${scope}//button[@role='combobox'][@aria-label='${label}'][not(@disabled)]`);
    await clickElement(page, `//div[@role='option'][span='${option}']`);
  }

  async function openPage(href, heading) {
    await clickElement(page, `nav a[href='${href}']`);
    await waitForText('main h1', heading);
  }

  async function screenshot(name) {
    if (!screenshots) return;
    const png = await page.command('GET', '/screenshot');
    writeFileSync(path.join(screenshots, `${name}.png`), Buffer.from(png, 'base64'));
  }

  before(async () => {
    ({ discord, page, read, text, waitForText } = desktop);
    assert.deepEqual(await desktop.saveBotForDiscord(), { ok: true, value: null });
    const started = await desktop.startBot();
    assert.equal(started.ok, true, JSON.stringify(started));
    await waitFor(async () => (await text('footer')).includes('Gateway Discord connecté'), 'the bot connected', 60000);
  });

  test('the database page connects a managed database and adds to a value', async () => {
    await openPage('/database', 'Base de données');
    await waitForText('.server-picker [role=combobox] span', 'Serveur de test');
    // The connection's buttons move up once its status has loaded: a click on its way while the status
    // comes in would be pressed on the button and released beside it, and so never reach it.
    await waitFor(
      () =>
        read(
          "!!document.querySelector('.database-connection') && !document.querySelector('.database-connection p[role=status]')",
        ),
      'the connection status loaded',
    );
    await clickElement(page, "//button[normalize-space()='Utiliser une base dédiée à ce bot'][not(@disabled)]");
    await expectToast('Connexion SQLite locale vérifiée et enregistrée.');
    await waitForText('.database-connection .status-badge', 'Connexion vérifiée');

    await choose('Opération sur la donnée', 'Ajouter un entier');
    await typeInto(page, "textarea[aria-label='Valeur de la donnée']", '5');
    await clickElement(page, "//button[normalize-space()='Appliquer à la base'][not(@disabled)]");
    await expectToast('Donnée locale enregistrée.');
    await clickElement(page, "//button[normalize-space()='Appliquer à la base'][not(@disabled)]");
    await expectToast('Donnée locale enregistrée.');
    assert.equal(await read('document.querySelector("textarea[aria-label=\'Valeur de la donnée\']").value'), '10');
    await waitForText('.database-table tbody td pre', '10');
    assert.equal(await text('.database-table tbody td:nth-child(2)'), 'argent');
    await screenshot('database');
  });

  test('the modules page saves the rules and publishes their panel on Discord', async () => {
    await openPage('/modules', 'Modules Discord');
    await choose('Serveur de configuration', 'Serveur de test');
    await waitFor(() => read("!!document.querySelector('.module-grid')"), 'the module panels', 30000);
    const rules = "//section[contains(@class,'module-panel')][.//h2[normalize-space()='Règlement']]";
    await clickElement(page, `${rules}//button[@role='switch']`);
    await choose('Salon Discord', '#annonces', rules);
    await waitForText('.module-toolbar button.primary', 'Enregistrer les changements');
    await clickElement(page, '.module-toolbar button.primary:enabled');
    await expectToast('Modules enregistrés dans SQLite et appliqués au serveur.');
    await clickElement(page, "//button[normalize-space()='Publier / actualiser le règlement'][not(@disabled)]");
    await expectToast('Règlement publié sur Discord.');

    const panel = await desktop.discordMessage((message) => message.channel_id === ANNOUNCES, 'the rules panel');
    assert.equal(panel.embeds[0].title, 'Règlement du serveur');
    assert.equal(panel.components[0].components[0].label, 'J’accepte le règlement');
    await screenshot('modules');
  });

  test('the automation page publishes a ticket panel, and a ticket opened on Discord is listed', async () => {
    await openPage('/automation', 'Tickets et planification');
    await waitFor(
      () => read("!document.querySelector('.automation-page fieldset').disabled"),
      'the ticket settings',
      30000,
    );
    await clickElement(page, "//label[normalize-space()='Activer les tickets']/input");
    await choose('Salon du panneau de tickets', '#general');
    await clickElement(page, "//button[normalize-space()='Enregistrer les tickets']");
    await expectToast('Tickets enregistrés. Aucun panneau publié.');
    await clickElement(page, "//button[normalize-space()='Publier le panneau enregistré']");
    await clickElement(page, "//section[@role='alertdialog']//button[normalize-space()='Publier le panneau']");
    await expectToast('Panneau de tickets publié.');

    const panel = await desktop.discordMessage(
      (message) => message.channel_id === GENERAL && message.components?.length,
      'the ticket panel',
    );
    discord.click(panel.components[0].components[0].custom_id);
    await desktop.discordMessage((message) => message.content.startsWith('Votre ticket est ouvert'), 'the new ticket');
    const [channel] = discord.channelsMade;

    // The list is read again when the page is shown again.
    await openPage('/modules', 'Modules Discord');
    await openPage('/automation', 'Tickets et planification');
    await waitForText('.automation-row strong', `#${channel.id}`);
    assert.match(await text('.automation-row p'), / · Ouvert$/);
    await clickElement(page, "//button[normalize-space()='Fermer le ticket'][not(@disabled)]");
    await clickElement(page, "//section[@role='alertdialog']//button[normalize-space()='Confirmer']");
    await waitForText('.automation-row button', 'Réouvrir le ticket');
    await screenshot('tickets');
  });

  test('a schedule saved on the automation page sends its message on Discord', async () => {
    await clickElement(page, "//button[@role='tab'][normalize-space()='Planification']");
    await choose('Salon planifié', '#annonces');
    await typeInto(page, "input[aria-label='Nom de la planification']", 'Annonce du soir');
    await typeInto(page, "textarea[aria-label='Message planifié']", 'Bonsoir à tous !');
    // A date input takes its keys in the locale's own order: the date is set as the input event sets it.
    await page.execute(
      `const input = document.querySelector("input[aria-label='Prochaine exécution UTC']");
       const now = new Date(Date.now() - 60000).toISOString().slice(0, 16);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, now);
       input.dispatchEvent(new Event("input", { bubbles: true }));
       done(true)`,
    );
    await clickElement(page, "//button[normalize-space()='Enregistrer la planification'][not(@disabled)]");
    await expectToast('Planification enregistrée. Aucun message envoyé maintenant.');
    const sent = await desktop.discordMessage((message) => message.content === 'Bonsoir à tous !', 'the message sent');
    assert.equal(sent.channel_id, ANNOUNCES);
    await waitFor(
      async () => (await text('.automation-row strong'))?.startsWith('Annonce du soir'),
      'the schedule listed',
      30000,
    );
    await screenshot('schedules');
  });
});
