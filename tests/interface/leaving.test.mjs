// Leaving a changed draft in the real program, where WebKit's own timing decides: two steps back through
// the window's history a few milliseconds apart leave the address and the page shown in agreement, and
// the quit question that the window's close button raises asks the draft's question first.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clickElement, requestClose, waitFor, within } from '../shell/support/desktop.mjs';
import { programUnderTest } from './program.mjs';

const questionTitled = (title) => `//*[@role='alertdialog'][.//h2[normalize-space()='${title}']]`;
const button = (label) => `//button[normalize-space()='${label}']`;
const DRAFT_QUESTION = questionTitled('Fermer ce brouillon ?');

describe('leaving a changed draft in the real program', () => {
  const desktop = programUnderTest();
  let page, read;
  before(() => ({ page, read } = desktop));

  const pathname = () => read('location.pathname');
  const breadcrumb = () => read("document.querySelector('.breadcrumb strong').textContent");
  const editorShown = async () => (await read("document.querySelectorAll('.workflow-vorlane').length")) === 1;

  async function openNewCommand() {
    await clickElement(page, "nav a[href='/commands']");
    await clickElement(page, `${button('Créer une commande')}[not(@disabled)]`);
    await waitFor(editorShown, 'a new command in the editor');
  }

  test('two steps back 4 ms apart: refused, the editor stays under its address; agreed, it is left', async () => {
    await clickElement(page, "nav a[href='/logs']");
    await waitFor(async () => (await pathname()) === '/logs', 'the logs page');
    await openNewCommand();
    const twoStepsBack = () => page.execute('history.back(); setTimeout(() => history.back(), 4); done(true)');

    await twoStepsBack();
    await clickElement(page, `${DRAFT_QUESTION}${button('Annuler')}`);
    await waitFor(async () => (await pathname()) === '/commands', 'the address of the commands page again');
    assert.equal(await breadcrumb(), 'Commandes');
    assert.equal(await editorShown(), true);

    await twoStepsBack();
    await clickElement(page, `${DRAFT_QUESTION}${button('Fermer sans enregistrer')}`);
    await waitFor(
      async () => (await pathname()) === '/' && (await breadcrumb()) === 'Vue d’ensemble',
      'the dashboard under its own address',
    );
    assert.equal(await editorShown(), false);
  });

  test("the close button's quit question asks the draft's question first, and quits once agreed", async () => {
    const saved = await page.invoke('save_preferences', {
      botId: 'legacy',
      preferences: { language: 'fr', minimizeToTray: false, startWithWindows: false, autoStartBot: false },
    });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    await openNewCommand();
    const quitThroughCloseButton = async () => {
      await requestClose();
      await clickElement(page, `${questionTitled('Quitter Vorlane ?')}${button('Arrêter tous les bots et quitter')}`);
    };

    await quitThroughCloseButton();
    await clickElement(page, `${DRAFT_QUESTION}${button('Annuler')}`);
    await waitFor(
      async () => (await read("document.querySelectorAll('[role=alertdialog]').length")) === 0,
      'no question',
    );
    assert.equal(await editorShown(), true);

    await quitThroughCloseButton();
    // The program ends under the click: the driver may lose its session before it answers.
    const agree = await waitFor(
      () =>
        page.command('POST', '/element', {
          using: 'xpath',
          value: `${DRAFT_QUESTION}${button('Fermer sans enregistrer')}`,
        }),
      "the draft's question",
    );
    await page.command('POST', `/element/${Object.values(agree)[0]}/click`, {}).catch(() => {});
    assert.equal((await within(desktop.program.app.ended, "the program's end")).code, 0);
  });
});
