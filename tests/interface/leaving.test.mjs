// Leaving a changed draft in the real program, where WebKit's own timing decides: two steps back through
// the window's history a few milliseconds apart leave the address and the page shown in agreement, the
// quit question that the window's close button raises asks the draft's question first, and so does the
// tray's quit; a question raised over the preview is seen above it.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  clickElement,
  processesOfGroup,
  requestClose,
  tray,
  waitFor,
  within,
  xWindow,
} from '../shell/support/desktop.mjs';
import { programUnderTest } from './program.mjs';

const questionTitled = (title) => `//*[@role='alertdialog'][.//h2[normalize-space()='${title}']]`;
const button = (label) => `//button[normalize-space()='${label}']`;
const DRAFT_QUESTION = questionTitled('Fermer ce brouillon ?');
const QUIT_QUESTION = questionTitled('Quitter Vorlane ?');
const TRAY_QUIT = 'Arrêter tous les bots et quitter';

const editorShown = async (read) => (await read("document.querySelectorAll('.workflow-vorlane').length")) === 1;

async function openNewCommand(page, read) {
  await clickElement(page, "nav a[href='/commands']");
  await clickElement(page, `${button('Créer une commande')}[not(@disabled)]`);
  await waitFor(() => editorShown(read), 'a new command in the editor');
}

/** Clicks a button of a question under which the program may end: the driver may lose its session first. */
async function clickAsTheProgramEnds(page, selector) {
  const found = await waitFor(() => page.command('POST', '/element', { using: 'xpath', value: selector }), selector);
  await page.command('POST', `/element/${Object.values(found)[0]}/click`, {}).catch(() => {});
}

/** Keeps the program in the tray on a close, or asks before quitting; answers the call. */
const keepInTray = (page, minimizeToTray) =>
  page.invoke('save_preferences', {
    botId: 'legacy',
    preferences: { language: 'fr', minimizeToTray, startWithWindows: false, autoStartBot: false },
  });

describe('leaving a changed draft in the real program', () => {
  const desktop = programUnderTest();
  let page, read;
  before(() => ({ page, read } = desktop));

  const pathname = () => read('location.pathname');
  const breadcrumb = () => read("document.querySelector('.breadcrumb strong').textContent");

  test('two steps back 4 ms apart: refused, the editor stays under its address; agreed, it is left', async () => {
    await clickElement(page, "nav a[href='/logs']");
    await waitFor(async () => (await pathname()) === '/logs', 'the logs page');
    await openNewCommand(page, read);
    const twoStepsBack = () => page.execute('history.back(); setTimeout(() => history.back(), 4); done(true)');

    await twoStepsBack();
    await clickElement(page, `${DRAFT_QUESTION}${button('Annuler')}`);
    await waitFor(async () => (await pathname()) === '/commands', 'the address of the commands page again');
    assert.equal(await breadcrumb(), 'Commandes');
    assert.equal(await editorShown(read), true);

    await twoStepsBack();
    await clickElement(page, `${DRAFT_QUESTION}${button('Fermer sans enregistrer')}`);
    await waitFor(
      async () => (await pathname()) === '/' && (await breadcrumb()) === 'Vue d’ensemble',
      'the dashboard under its own address',
    );
    assert.equal(await editorShown(read), false);
  });

  test('a question raised over the preview is seen above it, its focus on its own "Annuler"', async () => {
    const saved = await keepInTray(page, false);
    assert.equal(saved.ok, true, JSON.stringify(saved));
    await openNewCommand(page, read);
    await clickElement(page, button('Visualiser'));
    await waitFor(() => read("!!document.querySelector('.preview-overlay')"), 'the preview');
    // What the pointer reaches at the middle of the focused element, and whether that one is the question's.
    const focusSeen = (title) =>
      read(`(() => {
        const focused = document.activeElement;
        const question = focused.closest('[role=alertdialog]');
        const box = focused.getBoundingClientRect();
        const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return {
          question: question?.querySelector('h2').textContent ?? null,
          focused: focused.textContent,
          seen: top !== null && focused.contains(top),
        };
      })()`).then((found) => found.question === title && found);

    await requestClose();
    assert.deepEqual(await waitFor(() => focusSeen('Quitter Vorlane ?'), 'the quit question'), {
      question: 'Quitter Vorlane ?',
      focused: 'Annuler',
      seen: true,
    });
    await clickElement(page, `${QUIT_QUESTION}${button('Annuler')}`);

    await page.execute('history.back(); done(true)');
    assert.deepEqual(await waitFor(() => focusSeen('Fermer ce brouillon ?'), "the draft's question"), {
      question: 'Fermer ce brouillon ?',
      focused: 'Annuler',
      seen: true,
    });
    await clickElement(page, `${DRAFT_QUESTION}${button('Fermer sans enregistrer')}`);
    await waitFor(async () => !(await editorShown(read)), 'the editor left');
  });

  test("the close button's quit question asks the draft's question first, and quits once agreed", async () => {
    const saved = await keepInTray(page, false);
    assert.equal(saved.ok, true, JSON.stringify(saved));
    await openNewCommand(page, read);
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
    assert.equal(await editorShown(read), true);

    await quitThroughCloseButton();
    await clickAsTheProgramEnds(page, `${DRAFT_QUESTION}${button('Fermer sans enregistrer')}`);
    assert.equal((await within(desktop.program.app.ended, "the program's end")).code, 0);
  });
});

describe("the tray's quit over a changed draft in the real program", () => {
  const desktop = programUnderTest();
  let page, read;
  before(() => ({ page, read } = desktop));

  const questions = () => read("document.querySelectorAll('[role=alertdialog]').length");

  test("shows the hidden window and asks the draft's question, once however often asked; quits once agreed", async () => {
    await waitFor(() => tray.title(), 'the tray icon');
    await openNewCommand(page, read);
    await requestClose();
    await waitFor(async () => (await xWindow())?.viewable === false, 'the window in the tray');

    await tray.click(TRAY_QUIT);
    await waitFor(async () => (await xWindow())?.viewable === true, 'the window shown');
    await clickElement(page, `${DRAFT_QUESTION}${button('Annuler')}`);
    await waitFor(async () => (await questions()) === 0, 'no question');
    assert.equal(await editorShown(read), true);

    await tray.click(TRAY_QUIT);
    await clickElement(page, DRAFT_QUESTION);
    await tray.click(TRAY_QUIT);
    await clickElement(page, DRAFT_QUESTION);
    assert.equal(await questions(), 1);
    assert.equal(desktop.program.app.child.exitCode, null, 'the program runs while it asks');
    await clickAsTheProgramEnds(page, `${DRAFT_QUESTION}${button('Fermer sans enregistrer')}`);
    assert.equal((await within(desktop.program.app.ended, "the program's end")).code, 0);
  });
});

describe("the tray's quit over a page that does not answer", () => {
  const desktop = programUnderTest();

  test('ends the program all the same', async () => {
    await waitFor(() => tray.title(), 'the tray icon');
    await openNewCommand(desktop.page, desktop.read);
    const group = desktop.program.app.child.pid;
    const pageProcesses = processesOfGroup(group)
      .filter((entry) => entry.endsWith('WebKitWebProces'))
      .map((entry) => Number(entry.split(' ')[0]));
    assert.equal(pageProcesses.length, 1, processesOfGroup(group).join(', '));
    process.kill(pageProcesses[0], 'SIGSTOP');
    try {
      await tray.click(TRAY_QUIT);
      assert.equal((await within(desktop.program.app.ended, "the program's end")).code, 0);
    } finally {
      process.kill(pageProcesses[0], 'SIGCONT');
    }
  });
});
