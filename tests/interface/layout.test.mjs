// The real program's window at chosen sizes: the sidebar's pickers show the names they hold.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clickElement, typeInto, waitFor } from '../shell/support/desktop.mjs';
import { programUnderTest } from './program.mjs';

/** The text of `selector` as the page shows it: whole, or "cut" when part of it is hidden. */
const shownText = (selector) => `(() => {
  const label = document.querySelector(${JSON.stringify(selector)});
  const cut = label.scrollWidth > label.clientWidth || label.scrollHeight > label.clientHeight;
  return cut ? 'cut' : label.textContent;
})()`;
const BOT_NAME = shownText('.bot-picker [role=combobox] > span');

describe('the sidebar of the real program', () => {
  const desktop = programUnderTest();
  let page, read;
  before(() => ({ page, read } = desktop));

  /** Gives the page `width` by `height` CSS pixels, whatever the window adds around it. */
  async function resizeTo(width, height) {
    const rect = await page.command('GET', '/window/rect');
    const inner = await read('[window.innerWidth, window.innerHeight]');
    await page.command('POST', '/window/rect', {
      width: rect.width + width - inner[0],
      height: rect.height + height - inner[1],
    });
    await waitFor(
      () => read(`window.innerWidth === ${width} && window.innerHeight === ${height}`),
      `a page of ${width} x ${height} px`,
    );
  }

  test("shows the workspace's whole name at 1280 x 800", async () => {
    await resizeTo(1280, 800);
    assert.equal(await read(shownText('.workspace-picker [role=combobox] > span')), 'Espace personnel');
  });

  test('shows the whole name of each of two bots in the icon rail at 700 and 850 px', async () => {
    await clickElement(page, '.bot-picker > button.text-button:enabled');
    await typeInto(page, '.bot-picker input', 'Mon second bot');
    await clickElement(page, '.bot-picker button[type=submit]');
    await waitFor(async () => (await read(BOT_NAME)) === 'Mon second bot', 'the second bot selected');

    for (const width of [700, 850]) {
      await resizeTo(width, 600);
      for (const name of ['Mon second bot', 'Mon premier bot', 'Mon second bot']) {
        if ((await read(BOT_NAME)) !== name) {
          await clickElement(page, '.bot-picker [role=combobox]');
          await clickElement(page, `//*[@role='option'][normalize-space()='${name}']`);
        }
        await waitFor(async () => (await read(BOT_NAME)) === name, `"${name}" shown whole at ${width} px`);
      }
      assert.equal(
        await read("getComputedStyle(document.querySelector('.bot-picker [role=combobox]')).fontSize"),
        '10px',
      );
    }
  });
});
