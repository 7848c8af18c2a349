// Leaving a changed draft in the real program, where WebKit's own timing decides: two steps back through
// the window's history a few milliseconds apart leave the address and the page shown in agreement, the
// quit question that the window's close button raises asks the draft's question first, and so does the
// tray's quit; a question raised over the preview is seen above it. The tray's quit asks over a bot token
// typed and not saved, and over a save that a stopped engine holds it asks at once, saying so.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  clickElement,
  processesOfGroup,
  requestClose,
  tray,
  typeInto,
  waitFor,
  within,
  xWindow,
} from '../shell/support/desktop.mjs';
import { programUnderTest } from './program.mjs';

const questionTitled = (title) => `//*[@role='alertdialog'][.//h2[normalize-space()='${title}']]`;
const button = (label) => `//button[normalize-space()='${label}']`;
const DRAFT_QUESTION = questionTitled('Fermer ce brouillon ?');
const PAGE_QUESTION = questionTitled('Quitter cette page ?');
const SAVE_ON_ITS_WAY =
  'Un enregistrement est en cours. Si vous quittez maintenant, les changements risquent de ne pas être enregistrés.';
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
    await desktop.waitForPage('/', 'Vue d’ensemble');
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

describe("the tray's quit over a bot token typed and not saved, in the real program", () => {
  const desktop = programUnderTest();
  let page, read;
  before(() => ({ page, read } = desktop));

  test("shows the window and asks the page's question; refused, the token stays; agreed, it quits", async () => {
    await waitFor(() => tray.title(), 'the tray icon');
    await clickElement(page, "nav a[href='/bot']");
    const tokenField = "input[placeholder='Coller le token du bot']";
    await typeInto(page, tokenField, 'jeton-du-bot-tape-sans-enregistrer');
    await requestClose();
    await waitFor(async () => (await xWindow())?.viewable === false, 'the window in the tray');

    await tray.click(TRAY_QUIT);
    await waitFor(async () => (await xWindow())?.viewable === true, 'the window shown');
    await clickElement(page, `${PAGE_QUESTION}${button('Annuler')}`);
    await waitFor(
      async () => (await read("document.querySelectorAll('[role=alertdialog]').length")) === 0,
      'no question',
    );
    assert.equal(await read(`document.querySelector("${tokenField}").value`), 'jeton-du-bot-tape-sans-enregistrer');
    assert.equal(desktop.program.app.child.exitCode, null, 'the program runs');

    await tray.click(TRAY_QUIT);
    await clickAsTheProgramEnds(page, `${PAGE_QUESTION}${button('Quitter sans enregistrer')}`);
    assert.equal((await within(desktop.program.app.ended, "the program's end")).code, 0);
  });
});

describe("the tray's quit during a save held by a stopped engine, in the real program", () => {
  const desktop = programUnderTest({ withDiscord: true });

  test('asks at once, saying that a save is on its way, and the window goes once agreed', async () => {
    const { page, read } = desktop;
    assert.equal((await desktop.saveBotForDiscord()).ok, true);
    assert.equal((await desktop.startBot()).ok, true);
    await waitFor(() => tray.title(), 'the tray icon');
    await openNewCommand(page, read);

    // Enabled once the bot is seen connected and the command has its server, the stand-in's only one.
    const save = `${button('Enregistrer')}[not(@disabled)]`;
    await waitFor(
      () => read(`document.evaluate("${save}", document, null, 9, null).singleNodeValue !== null`),
      'the save offered',
    );
    const group = desktop.program.app.child.pid;
    const engines = processesOfGroup(group)
      .map((entry) => Number(entry.split(' ')[0]))
      .filter((pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('engine.cjs'));
    assert.equal(engines.length, 1, processesOfGroup(group).join(', '));
    process.kill(engines[0], 'SIGSTOP');
    try {
      await clickElement(page, save);
      await waitFor(() => read("document.querySelector('.workflow-vorlane').disabled"), 'the save on its way');
      await tray.click(TRAY_QUIT);
      const said = await waitFor(
        () => read(`document.evaluate("${DRAFT_QUESTION}//p", document, null, 9, null).singleNodeValue?.textContent`),
        "the draft's question",
      );
      assert.equal(said, SAVE_ON_ITS_WAY);
      assert.equal(desktop.program.app.child.exitCode, null, 'the program runs while it asks');

      // The program ends without waiting on the engine, still stopped.
      const ended = clickAsTheProgramEnds(page, `${DRAFT_QUESTION}${button('Fermer sans enregistrer')}`);
      await waitFor(async () => (await xWindow())?.viewable !== true, 'the window gone');
      await waitFor(async () => !(await tray.shown()), 'the tray icon gone');
      assert.equal((await within(desktop.program.app.ended, "the program's end")).code, 0);
      await ended;
    } finally {
      try {
        process.kill(engines[0], 'SIGCONT');
      } catch {
        // Already ended with the program.
      }
    }
  });
});
