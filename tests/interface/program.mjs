// The real program for a file of window tests: launched in fresh folders before its tests, with the
// bot's engine pointed at a loopback Discord stand-in when asked, and quit through its page after them.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { DiscordGuild } from '../../engine/test/support/discord-guild.mjs';
import {
  clickElement,
  freshFolders,
  launch,
  pageReader,
  quitThroughPage,
  waitFor,
  within,
} from '../shell/support/desktop.mjs';

/**
 * Registers the launch and the clean quit on the enclosing suite. The object returned is filled in once
 * the program runs: `page` (its WebDriver session), `read`, `text` and `waitForText`, and `discord` (the
 * stand-in, when `withDiscord`); its `folders` are there from the start.
 */
export function programUnderTest({ withDiscord = false } = {}) {
  const folders = freshFolders();
  const desktop = {
    folders,
    /** Waits for the toast to say `expected`, then closes it as a user would. */
    async expectToast(expected) {
      await desktop.waitForText('.toast span', expected);
      await clickElement(desktop.page, '.toast button');
      await waitFor(async () => (await desktop.text('.toast')) === null, 'the toast closed');
    },
    /**
     * Waits until the window shows the page titled `title` under `pathname`. The address moves on a step
     * back before the page does: a test that acts on the page waits for both.
     */
    waitForPage(pathname, title) {
      return waitFor(
        async () =>
          (await desktop.read('location.pathname')) === pathname &&
          (await desktop.text('.breadcrumb strong')) === title,
        `the page ${title} under ${pathname}`,
      );
    },
    /** The first message on the stand-in, past or future, that `test` accepts; fails naming `what` after a while. */
    discordMessage(test, what) {
      return within(desktop.discord.waitForMessage(test), what, 30000);
    },
    /** Saves the legacy bot's configuration with the stand-in's application and token; answers the call. */
    saveBotForDiscord() {
      const { discord } = desktop;
      const config = { applicationId: discord.applicationId, guildId: '', minimizeToTray: true, memberEvents: false };
      return desktop.page.invoke('save_config', { botId: 'legacy', config, token: discord.token });
    },
    /** Starts the legacy bot's engine; answers the call. */
    startBot() {
      return desktop.page.invoke('runtime_action', { botId: 'legacy', action: 'start', guildId: null });
    },
  };

  before(async () => {
    if (withDiscord) desktop.discord = await new DiscordGuild().listen();
    desktop.program = await launch({ ...folders.env, ...desktop.discord?.environment() });
    desktop.page = desktop.program.session;
    Object.assign(desktop, pageReader(desktop.page));
  });

  after(async () => {
    const exit = await quitThroughPage(desktop.program, async () => {
      await desktop.discord?.close();
      folders.remove();
    });
    assert.equal(exit.code, 0, 'the program quits cleanly');
  });

  return desktop;
}
